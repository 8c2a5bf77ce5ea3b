// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mainwindow.h"

#include "gui/buttonframe.h"
#include "communityaddresses.h"
#include "core/platformerror.h"
#include "core/coretexts.h"
#include "core/windowplacement.h"
#include "gui/cursorfile.h"
#include "gui/browserpanehost.h"
#include "skins/skinuse.h"
#include "gui/guitexts.h"
#include "gui/windowcolours.h"

#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <QtDebug>

namespace kv {

namespace {

struct ButtonPlace
{
    int index;
    int top;
    bool visible;
    QString toolTip;
    QString label; // the words on the picture, for screen readers
};

QList<ButtonPlace> buttonPlaces()
{
    return {
        {1, 10, true, GuiTexts::moreEmoticonsTip, GuiTexts::moreSkinsLabel},
        {2, 87, true, GuiTexts::forumTip, GuiTexts::forumLabel},
        {3, 164, true, GuiTexts::homePageTip + Community::SiteUrlWithoutSlash, GuiTexts::homePageLabel},
        {4, 241, false, GuiTexts::avatarsTip, GuiTexts::avatarsLabel},
        {5, 318, false, GuiTexts::sayingsTip, GuiTexts::sayingsLabel},
        {6, 395, false, GuiTexts::mmsPicturesTip, GuiTexts::mmsPicturesLabel},
        {10, 472, true, GuiTexts::exitTip, GuiTexts::exitLabel},
    };
}

// The .ico's 16 and 32 pixel images and larger ones for caption and task bars above 100 %.
QIcon windowIconAllSizes()
{
    QIcon icon(QStringLiteral(":/assets/kvvelmoria.ico"));
    for (int size : {48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/icons/hicolor/%1x%1/apps/org.kelvore.Kvvelmoria.png").arg(size));
    return icon;
}

constexpr QRect FrameGeometry{2, -2, 111, 549};
constexpr QRect PaneGeometry{114, 2, 633, 505};
constexpr int ButtonLeft = 6;
constexpr QSize ButtonSize{99, 69};

} // namespace

MainWindow::MainWindow(const ProgramPorts &program, SkinUse *skins, QWidget *parent)
    : QWidget(parent)
    , m_noticeBox(this)
    , m_application(program.application)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(CoreTexts::storedTitle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColours::background());
    setPalette(pal);
    setAutoFillBackground(true);
    resize(ClientSize);

    m_frame = new ButtonFrame(this);
    m_frame->setGeometry(FrameGeometry);
    createButtons();

    m_pane = new BrowserPaneHost(program.desktop, skins, this);
    m_pane->setGeometry(PaneGeometry);
    setFocusProxy(m_pane);
    connect(m_pane, &BrowserPaneHost::navigationFailed, this,
            [this](const QString &address) { dispatch([&] { m_controller->onNavigationFailed(address); }); });
    connect(m_pane, &BrowserPaneHost::pageKeepsCrashing, this, [this] { dispatch([&] { m_controller->onPageKeepsCrashing(); }); });

    createShortcuts();
    // A skin dropped from a file manager anywhere on the window, the pane included (whose
    // engine would take the drop itself), gets the notice of a downloaded one.
    setAcceptDrops(true);
    QCoreApplication::instance()->installEventFilter(this);

    m_controller = std::make_unique<PanelController>(PanelPorts{*this, *m_frame, m_buttons, *m_pane, m_noticeBox, program});
}

MainWindow::~MainWindow()
{
    // The pane and its engine go first, while the controller they report to still exists;
    // and nothing reported during the teardown is handled.
    m_pane->disconnect(this);
    delete m_pane;
    m_pane = nullptr;
}

void MainWindow::createButtons()
{
    const QCursor hand = loadCursorFile(QStringLiteral(":/assets/hand.cur"), QStringLiteral(":/assets/hand@2x.png"),
                                        qGuiApp->devicePixelRatio());
    for (const ButtonPlace &place : buttonPlaces()) {
        auto *button = new PictureButton(place.index, m_frame);
        button->setGeometry(QRect(QPoint(ButtonLeft, place.top), ButtonSize));
        button->setToolTip(place.toolTip);
        button->setLabel(place.label);
        button->setCursor(hand);
        button->setImage(QImage(QStringLiteral(":/assets/buttons/imglink%1.bmp").arg(place.index)),
                         QStringLiteral(":/assets/buttons/imglink%1@2x.png").arg(place.index));
        button->setVisible(place.visible);
        connect(button, &PictureButton::clicked, this,
                [this](int index) { dispatch([&] { m_controller->onLinkClicked(index); }); });
        m_buttons.add(button);
    }
}

void MainWindow::createShortcuts()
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
    // The exit button's own handler, so it ends the program exactly as a click does; from
    // any of the program's windows, so that a page's dialog or a question cannot hold it.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, this,
            [this] { dispatch([&] { m_controller->onLinkClicked(PanelController::ExitButton); }); });
}

template<typename Handler>
void MainWindow::dispatch(Handler &&handler)
{
    if (m_application.hasEnded())
        return; // the program has ended: no further event is handled
    try {
        handler();
    } catch (const ProgramEnded &) {
        hide();
    } catch (const std::exception &e) {
        // The controller skips failing statements itself; this only keeps a stray failure
        // from reaching the event loop.
        qWarning("kvvelmoria: an event handler failed: %s", e.what());
    }
}

void MainWindow::load()
{
    dispatch([&] { m_controller->onLoad(); });
}

void MainWindow::endProgram()
{
    dispatch([&] { m_application.end(); });
}

void MainWindow::showCentred()
{
    if (hasEnded())
        return;
    if (const QScreen *s = screen())
        setGeometry(WindowPlacement::place(s->availableGeometry(), size(), QMargins()));
    show();
    m_centreWithFrame = true;
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager's frame is known only once it has placed the window: centre the
    // whole window, frame included, once, and shrink it where the frame no longer fits.
    if (!m_centreWithFrame || frameGeometry().size() == size())
        return;
    m_centreWithFrame = false;
    if (const QScreen *s = screen()) {
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                               frame.bottom() - inner.bottom());
        const QRect placed = WindowPlacement::place(s->availableGeometry(), size(), margins);
        if (placed != inner)
            setGeometry(placed);
    }
}

QStringList MainWindow::droppedSkins(const QMimeData *data)
{
    SkinUse *skins = m_pane->skinUse();
    if (!data || !data->hasUrls() || !skins || !m_pane->pane())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls == m_dragUrls)
        return m_dragSkins;
    m_dragUrls = urls;
    m_dragSkins.clear();
    for (const QUrl &url : urls) {
        // A skin in any archive the skin support reads, also one it cannot use (the notice then
        // says why); an archive without a skin is left to go where any file goes.
        if (url.isLocalFile() && isSkinNotice(skins->inspect(QFile::encodeName(url.toLocalFile()))))
            m_dragSkins << url.toLocalFile();
    }
    return m_dragSkins;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    const QStringList skins = droppedSkins(drop->mimeData());
    // Anything else goes where it went before: to the page, or nowhere.
    if (skins.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        m_dragUrls.clear();
        for (const QString &path : skins)
            m_pane->offerFile(path);
    }
    return true;
}

void MainWindow::setTitle(const QString &title)
{
    setWindowTitle(title);
}

float MainWindow::clientWidth() const
{
    // Qt keeps the last size while minimised; the controller expects an empty client area.
    return isMinimized() ? 0.0f : static_cast<float>(width());
}

float MainWindow::clientHeight() const
{
    return isMinimized() ? 0.0f : static_cast<float>(height());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    dispatch([&] { m_controller->onResize(); });
    // In a window shorter than the button column the exit button stays within reach.
    if (PictureButton *exit = m_buttons.at(PanelController::ExitButton))
        exit->move(exit->x(), WindowPlacement::exitButtonTop(height()));
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool wasMinimized = change->oldState().testFlag(Qt::WindowMinimized);
    // Minimising and restoring often keep the size, so no resize event would come.
    if (isMinimized() != wasMinimized)
        dispatch([&] { m_controller->onResize(); });
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        // The window is on screen first. Its icon comes right after: the .ico needs Qt's image
        // plugins, whose loading would keep the window away for a few milliseconds more.
        QTimer::singleShot(0, this, [this] { setWindowIcon(windowIconAllSizes()); });
        // Then the browser pane, and the engine with it.
        if (m_paneFactory)
            QTimer::singleShot(0, m_pane, [this] { m_pane->createPane(m_paneFactory); });
    }
}

} // namespace kv
