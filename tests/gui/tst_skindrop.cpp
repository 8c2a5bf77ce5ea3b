// SPDX-License-Identifier: GPL-3.0-or-later
// Skins dropped on the real window with the real pane and engine and the real skin support:
// real drag and drop events carrying file URLs, sent where a file manager's drop arrives
// (the page, the button column). A skin gets the notice of a downloaded one, with its picture;
// a hostile archive its refusal; any other file goes where it went before.
#include "skinzip.h"
#include "windowports.h"
#include "browser/browsertexts.h"
#include "browser/webpanefactory.h"
#include "gui/browserpanehost.h"
#include "gui/mainwindow.h"
#include "gui/picturebutton.h"
#include "skinpicture/skinpicture.h"
#include "skins/skinuse.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>


using namespace kv;
using namespace kv::fakes;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the drag and drop events that reach a widget itself, past the application's filters.
class DropSpy : public QObject
{
public:
    int seen = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)
            ++seen;
        return false;
    }
};

} // namespace

class TestSkinDrop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void droppedFiles_data();
    void droppedFiles();

private:
    QWidget *target(const QString &where) const;
    QList<QMessageBox *> notices() const;

    QTemporaryDir m_home;
    QString m_files;
    std::unique_ptr<SkinUse> m_skins;
    WindowProgramPorts m_program;
    std::unique_ptr<MainWindow> m_window;
    QImage m_drawn; // the skin's main window
};

void TestSkinDrop::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The engine's profile and the players' folders in a home of the test's own.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toUtf8());
    m_files = m_home.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(m_files));

    // A skin of Debian's Audacious, zipped as users download it, under three names.
    const QDir debian(QStringLiteral("/usr/share/audacious/Skins/Debian"));
    QList<ZipEntry> skin;
    for (const QString &name : debian.entryList(QDir::Files))
        skin << ZipEntry{QStringLiteral("Debian/") + name, contents(debian.filePath(name)), ZipEntry::Kind::File, {}, false};
    QVERIFY(skin.size() > 10);
    for (const QString &name : {QStringLiteral("debian.wsz"), QStringLiteral("debian skin.zip"), QStringLiteral("second.wsz")})
        QVERIFY(writeZip(QDir(m_files).filePath(name), skin));
    QList<ZipEntry> hostile = skin;
    hostile << ZipEntry{QStringLiteral("../../escape.bmp"), "x", ZipEntry::Kind::File, {}, false};
    QVERIFY(writeZip(QDir(m_files).filePath(QStringLiteral("hostile.wsz")), hostile));
    QVERIFY(writeZip(QDir(m_files).filePath(QStringLiteral("photos.zip")),
                     {ZipEntry{QStringLiteral("photos/readme.txt"), "no skin", ZipEntry::Kind::File, {}, false}}));
    QVERIFY(writeZip(QDir(m_files).filePath(QStringLiteral("modern.wal")),
                     {ZipEntry{QStringLiteral("skin.xml"), "<WinampAbstractionLayer/>", ZipEntry::Kind::File, {}, false}}));
    QFile text(QDir(m_files).filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("notes") == 5);
    text.close();

    m_drawn = drawMainWindow(QDir(m_files).filePath(QStringLiteral("debian.wsz")));
    QCOMPARE(m_drawn.size(), MainWindowSize);
    m_skins = makeSkinUse();
    m_window = std::make_unique<MainWindow>(m_program.ports(), m_skins.get());
    m_window->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->browserPane()->createPane(&createWebPane));
    m_window->browserPane()->navigate(QStringLiteral("about:blank"));
    // The page's own widget, where a drop on the page arrives.
    QTRY_VERIFY_WITH_TIMEOUT(target(QStringLiteral("page")) && target(QStringLiteral("page")) != m_window->browserPane(),
                             20000);
}

void TestSkinDrop::cleanup()
{
    qDeleteAll(notices());
}

QWidget *TestSkinDrop::target(const QString &where) const
{
    if (where == QLatin1String("page")) {
        BrowserPaneHost *pane = m_window->browserPane();
        return m_window->childAt(pane->geometry().center());
    }
    return m_window->pictureButton(1);
}

QList<QMessageBox *> TestSkinDrop::notices() const
{
    QList<QMessageBox *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("downloadDone"))
            found << box;
    }
    return found;
}

void TestSkinDrop::droppedFiles_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("skinNotices");    // with 使用此皮肤 and the skin's picture
    QTest::addColumn<int>("refusedNotices"); // saying why the skin is not used

    const QStringList skin{QStringLiteral("debian.wsz")};
    QTest::newRow("a .wsz on the page") << "page" << skin << 1 << 0;
    QTest::newRow("a .wsz on the button column") << "buttons" << skin << 1 << 0;
    QTest::newRow("a skin named .zip") << "page" << QStringList{QStringLiteral("debian skin.zip")} << 1 << 0;
    QTest::newRow("two skins and a text: a notice for each skin")
        << "page" << QStringList{QStringLiteral("debian.wsz"), QStringLiteral("notes.txt"), QStringLiteral("second.wsz")}
        << 2 << 0;
    QTest::newRow("a hostile skin archive") << "page" << QStringList{QStringLiteral("hostile.wsz")} << 0 << 1;
    QTest::newRow("a zip that holds no skin goes to the page")
        << "page" << QStringList{QStringLiteral("photos.zip")} << 0 << 0;
    QTest::newRow("a modern skin: why it cannot be used") << "page" << QStringList{QStringLiteral("modern.wal")} << 0 << 1;
    QTest::newRow("a text goes to the page") << "page" << QStringList{QStringLiteral("notes.txt")} << 0 << 0;
    QTest::newRow("a text on the buttons: nothing, as before")
        << "buttons" << QStringList{QStringLiteral("notes.txt")} << 0 << 0;
}

void TestSkinDrop::droppedFiles()
{
    QFETCH(QString, where);
    QFETCH(QStringList, files);
    QFETCH(int, skinNotices);
    QFETCH(int, refusedNotices);

    QWidget *widget = target(where);
    QVERIFY(widget);
    DropSpy spy;
    widget->installEventFilter(&spy);
    QList<QUrl> urls;
    for (const QString &name : files)
        urls << QUrl::fromLocalFile(QDir(m_files).filePath(name));
    QMimeData data;
    data.setUrls(urls);
    const QPointF at = QPointF(widget->rect().center());

    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    const bool ours = skinNotices + refusedNotices > 0;
    if (ours) {
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
        QVERIFY(drop.isAccepted());
        // Taken by the window: the page's engine never saw it.
        QCOMPARE(spy.seen, 0);
    } else if (where == QLatin1String("page")) {
        // Past the window, to the page's own widget as before.
        QCOMPARE(spy.seen, 1);
    } else {
        // Nothing on the button column takes a drop; the window leaves it alone.
        QVERIFY(!enter.isAccepted());
    }
    widget->removeEventFilter(&spy);

    if (!ours) {
        QCoreApplication::processEvents();
        QVERIFY(notices().isEmpty());
        return;
    }
    QTRY_COMPARE(notices().size(), skinNotices + refusedNotices);
    int withSkin = 0;
    int refused = 0;
    for (QMessageBox *box : notices()) {
        QCOMPARE(box->windowTitle(), BrowserTexts::droppedTitle);
        QPushButton *use = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == BrowserTexts::useSkinLabel)
                use = qobject_cast<QPushButton *>(b);
        }
        // A skin's notice never offers to open the archive.
        for (QAbstractButton *b : box->buttons())
            QVERIFY(b->text() != BrowserTexts::openLabel);
        if (use) {
            ++withSkin;
            QCOMPARE(box->defaultButton(), use);
            QVERIFY(box->text().endsWith(BrowserTexts::skinNote));
            // The skin's main window as drawn (compared with Audacious in tests/thumbnailer), each
            // of its pixels a whole square of the notice's.
            const QImage shown = box->iconPixmap().toImage().convertToFormat(QImage::Format_RGB32);
            const int factor = shown.width() / MainWindowSize.width();
            QVERIFY(factor >= 1);
            QCOMPARE(shown.size(), MainWindowSize * factor);
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    if (shown.pixel(x, y) != m_drawn.pixel(x / factor, y / factor))
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 of the notice's picture").arg(x).arg(y)));
                }
            }
        } else {
            ++refused;
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QVERIFY(!box->text().endsWith(BrowserTexts::skinNote));
        }
        QVERIFY(files.contains(QFileInfo(box->text().section(QLatin1Char('\n'), 1, 1)).fileName()));
    }
    QCOMPARE(withSkin, skinNotices);
    QCOMPARE(refused, refusedNotices);
}

QTEST_MAIN(TestSkinDrop)
#include "tst_skindrop.moc"
