#include "frmsetwindow.h"

#include "buttonframe.h"
#include "communityaddresses.h"
#include "platform/cursorfile.h"
#include "platform/qtpictureloader.h"
#include "webpane.h"
#include "windowcolours.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace kv {

namespace {

struct ButtonPlace
{
    qint16 index;
    int top;
    bool visible;
    QString toolTip;
    QString label; // the words on the picture, for screen readers
};

QList<ButtonPlace> buttonPlaces()
{
    return {
        {1, 10, true, QStringLiteral("更多QQ表情"), QStringLiteral("更多皮肤")},
        {2, 87, true, QStringLiteral("进入论坛"), QStringLiteral("进入论坛")},
        {3, 164, true, QStringLiteral("访问Kelvore主页：") + Community::SiteUrlWithoutSlash, QStringLiteral("Kelvore主页")},
        {4, 241, false, QStringLiteral("个性头像图片目录"), QStringLiteral("个性头像")},
        {5, 318, false, QStringLiteral("妙文妙语目录"), QStringLiteral("妙文妙语")},
        {6, 395, false, QStringLiteral("QQ彩信图片目录"), QStringLiteral("QQ彩信")},
        {10, 472, true, QStringLiteral("退出"), QStringLiteral("退出系统")},
    };
}

constexpr QRect FrameGeometry{2, -2, 111, 549};
constexpr QRect PaneGeometry{114, 2, 633, 505};
constexpr int ButtonLeft = 6;
constexpr QSize ButtonSize{99, 69};

} // namespace

FrmSetWindow::FrmSetWindow(const AppServices &services, QWidget *parent)
    : QWidget(parent)
    , m_messageBox(this)
    , m_app(services.app)
{
    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(frmSet::StoredCaption);
    setWindowIcon(QIcon(QStringLiteral(":/assets/kvvelmoria.ico")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColours::background());
    setPalette(pal);
    setAutoFillBackground(true);
    resize(ClientSize);

    m_frame = new ButtonFrame(this);
    m_frame->setGeometry(FrameGeometry);
    createButtons();

    m_pane = new WebPane(this);
    m_pane->setGeometry(PaneGeometry);
    setFocusProxy(m_pane);
    connect(m_pane, &WebPane::navigateError, this,
            [this](const QString &address) { dispatch([&] { m_logic->webMain_NavigateError(address); }); });
    connect(m_pane, &WebPane::pageKeepsCrashing, this, [this] { dispatch([&] { m_logic->webMain_PageKeepsCrashing(); }); });

    createShortcuts();

    m_logic = std::make_unique<frmSet>(FrmSetPlatform{*this, *m_frame, m_buttons, *m_pane, services.app,
                                                      services.automation, m_messageBox, services.shell,
                                                      services.pictureLoader, services.codePage});
}

FrmSetWindow::~FrmSetWindow()
{
    // The pane and its engine go first, while the handlers they report to still exist; and
    // nothing reported during the teardown is handled.
    m_ended = true;
    delete m_pane;
    m_pane = nullptr;
}

void FrmSetWindow::createButtons()
{
    const QCursor hand = loadCursorFile(QStringLiteral(":/assets/hand.cur"));
    for (const ButtonPlace &place : buttonPlaces()) {
        auto *button = new LinkButton(place.index, m_frame);
        button->setGeometry(QRect(QPoint(ButtonLeft, place.top), ButtonSize));
        button->setToolTip(place.toolTip);
        button->setAccessibleName(place.label);
        button->setCursor(hand);
        button->setPicture(std::make_shared<QtPicture>(
            QImage(QStringLiteral(":/assets/buttons/imglink%1.bmp").arg(place.index))));
        button->setVisible(place.visible);
        connect(button, &LinkButton::clicked, this,
                [this](qint16 index) { dispatch([&] { m_logic->imgLink_Click(index); }); });
        m_buttons.add(button);
    }
}

void FrmSetWindow::createShortcuts()
{
    // The keys every browser has. The engine claims the editing keys of a page's text field
    // before any shortcut sees them; none of these is one.
    const auto add = [this](const QList<QKeySequence> &keys, auto action) {
        for (const QKeySequence &key : keys)
            connect(new QShortcut(key, this), &QShortcut::activated, this, action);
    };
    add({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}, [this] { m_pane->reload(); });
    add({QKeySequence(Qt::ALT | Qt::Key_Left)}, [this] { m_pane->back(); });
    add({QKeySequence(Qt::ALT | Qt::Key_Right)}, [this] { m_pane->forward(); });
    add({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { m_pane->zoomIn(); });
    add({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { m_pane->zoomOut(); });
    add({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { m_pane->resetZoom(); });
    add({QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { m_pane->openFindBar(); });
    // The exit button's own handler, so it ends the program exactly as a click does.
    add({QKeySequence(Qt::CTRL | Qt::Key_Q)}, [this] { dispatch([&] { m_logic->imgLink_Click(10); }); });
}

template<typename Handler>
void FrmSetWindow::dispatch(Handler &&handler)
{
    if (m_ended)
        return; // the program has ended: no further event is handled
    try {
        handler();
    } catch (const ProgramEnded &) {
        m_ended = true;
        hide();
    } catch (const std::exception &) {
        // Handlers skip failing statements themselves; this only keeps a stray failure
        // from reaching the event loop.
    }
}

void FrmSetWindow::load()
{
    dispatch([&] { m_logic->Form_Load(); });
}

void FrmSetWindow::endProgram()
{
    dispatch([&] { m_app.end(); });
}

void FrmSetWindow::showCentred()
{
    if (m_ended)
        return;
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    m_centreWithFrame = true;
}

void FrmSetWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager's frame is known only once it has placed the window: centre the
    // whole window, frame included, once.
    if (!m_centreWithFrame || frameGeometry().size() == size())
        return;
    m_centreWithFrame = false;
    if (const QScreen *s = screen()) {
        const QPoint offset = s->availableGeometry().center() - frameGeometry().center();
        if (!offset.isNull())
            move(pos() + offset);
    }
}

void FrmSetWindow::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

QString FrmSetWindow::caption() const
{
    return windowTitle();
}

float FrmSetWindow::scaleWidth() const
{
    // Qt keeps the last size while minimised; the handlers expect an empty client area.
    return isMinimized() ? 0.0f : static_cast<float>(width());
}

float FrmSetWindow::scaleHeight() const
{
    return isMinimized() ? 0.0f : static_cast<float>(height());
}

WindowHandle FrmSetWindow::hWnd() const
{
    return static_cast<WindowHandle>(internalWinId());
}

void FrmSetWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    dispatch([&] { m_logic->Form_Resize(); });
}

void FrmSetWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool wasMinimized = change->oldState().testFlag(Qt::WindowMinimized);
    // Minimising and restoring often keep the size, so no resize event would come.
    if (isMinimized() != wasMinimized)
        dispatch([&] { m_logic->Form_Resize(); });
}

void FrmSetWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        // The window is on screen first; the browser engine starts right after.
        if (m_startEngineAfterFirstPaint)
            QTimer::singleShot(0, m_pane, &WebPane::createEngine);
    }
}

} // namespace kv
