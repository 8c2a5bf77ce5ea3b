// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads of the browser pane with the real engine against the demo site: where files go,
// what they hold, and what the user is asked and told. The dialogs' answers are scripted, or
// given to the real dialogs from the event loop; the desktop and the players are doubles.
#include "demosite.h"
#include "enginetest.h"
#include "fakeports.h"
#include "fakeskinuse.h"
#include "browser/downloaddialogs.h"
#include "browser/downloadmanager.h"
#include "browser/downloadnames.h"
#include "browser/browsertexts.h"
#include "browser/webpage.h"
#include "browser/webprofile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>

using namespace kv;
using namespace kv::fakes;
using namespace enginetest;
using Request = QWebEngineDownloadRequest;

namespace {

SkinInspection inspectionOf(SkinInspection::Verdict verdict, const QString &reason = {})
{
    SkinInspection inspection;
    inspection.verdict = verdict;
    inspection.reason = reason;
    return inspection;
}

const QString SkinsUrl = QStringLiteral("http://www.kelvore.example/softad/skins/");
// What the skin support might say of a hostile archive.
const QString HostileRefusal = QStringLiteral("这个皮肤压缩包含有指向压缩包以外的文件，已拒绝使用。");

QByteArray served(const QString &name, const QString &folder = QStringLiteral("softad/skins/"))
{
    QFile f(QStringLiteral(KV_SOURCE_DIR "/tools/demosite/site/www/") + folder + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 now()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// The user, answering the download dialogs from a script.
class ScriptedUser : public DownloadUiPort
{
public:
    static inline const QString TakeProposal = QStringLiteral("<proposal>");

    QStringList saveAnswers;  // TakeProposal, a path, or empty for cancel
    QList<bool> confirmAnswers;
    QStringList proposals;    // what the save dialog offered, in order
    QStringList questions;
    struct Told { Notice kind; QString title; QString text; };
    QList<Told> told;
    QStringList donePaths;
    QList<FinishedDownload::Offer> offers;
    QList<quint32> opened, closed;
    QString progressLabel;
    qint64 lastReceived = -1, lastTotal = -1;

    QString askSavePath(const QString &title, const QString &proposedPath) override
    {
        Q_UNUSED(title);
        proposals.append(proposedPath);
        const QString answer = saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
        return answer == TakeProposal ? proposedPath : answer;
    }
    bool confirm(const QString &title, const QString &text) override
    {
        questions.append(title + QLatin1Char('|') + text);
        return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    void inform(Notice kind, const QString &title, const QString &text) override { told.append({kind, title, text}); }
    void informDone(const FinishedDownload &done) override
    {
        told.append({Notice::Done, done.title, done.text});
        donePaths.append(done.path);
        offers.append(done.offer);
    }
    void openProgress(quint32 id, const QString &label, std::function<void()>) override
    {
        opened.append(id);
        progressLabel = label;
    }
    void updateProgress(quint32, qint64 received, qint64 total) override
    {
        lastReceived = received;
        lastTotal = total;
    }
    void closeProgress(quint32 id) override { closed.append(id); }
};

// Sends the headers of a file and part of it, and drops the connection when told; from then
// on it answers 503, so that the engine's own retry fails too.
class BrokenServer : public QTcpServer
{
public:
    BrokenServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    if (m_dropping) {
                        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Disposition: attachment; filename=\"broken.wsz\"\r\n"
                                  "Content-Length: 400000\r\n\r\n");
                    socket->write(QByteArray(20000, 'x'));
                });
            }
        });
    }
    void dropAll()
    {
        m_dropping = true;
        for (QTcpSocket *socket : std::as_const(m_sockets)) {
            if (socket)
                socket->abort();
        }
    }

private:
    QList<QPointer<QTcpSocket>> m_sockets;
    bool m_dropping = false;
};

// The user at the real save dialog: answers each one from the event loop with the name it
// proposes, as pressing Save does; or holds one open until told.
class SaveDialogAnswerer : public QObject
{
public:
    QStringList asked; // the name each save dialog proposed, in order
    bool sawModal = false; // whether any of them blocked the rest of the program
    bool cancel = false;   // answer with Cancel instead
    std::function<void()> onHeld;

    SaveDialogAnswerer() { qApp->installEventFilter(this); }
    ~SaveDialogAnswerer() override { qApp->removeEventFilter(this); }

    void holdNext() { m_hold = true; }
    void release()
    {
        m_hold = false;
        if (QFileDialog *dialog = m_held.data())
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        m_held.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QFileDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog)
            return false;
        asked << QFileInfo(dialog->selectedFiles().value(0)).fileName();
        sawModal = sawModal || dialog->isModal() || QApplication::activeModalWidget();
        if (cancel) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        } else if (m_hold) {
            m_held = dialog;
            if (onHeld)
                QTimer::singleShot(0, this, onHeld);
        } else {
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_hold = false;
    QPointer<QFileDialog> m_held;
};

class TestDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void savedFileIsTheServedFile_data();
    void savedFileIsTheServedFile();
    void existingFileIsReplacedOnlyWhenAllowed_data();
    void existingFileIsReplacedOnlyWhenAllowed();
    void cancelledAtTheSaveDialog();
    void failureIsTold_data();
    void failureIsTold();
    void pageCannotBuryTheUserInQuestions_data();
    void pageCannotBuryTheUserInQuestions();
    void finishedNoticeNeverRunsAProgram_data();
    void finishedNoticeNeverRunsAProgram();
    void userDownloadsWaitForTheOpenQuestion_data();
    void userDownloadsWaitForTheOpenQuestion();
    void realSaveQuestionCancelled();

private:
    // Starts a download and waits until the engine has settled it.
    Request *download(const QUrl &url, const std::function<void(Request *)> &whileRunning = {});
    // The real dialogs over a window, answered by m_answerer; files and skins go to doubles.
    void useRealDialogs(SkinUse *skins);
    // A download manager of the profile with the program's limits; the user's last input is
    // what m_lastInput says.
    DownloadManager *makeManager(std::unique_ptr<DownloadUiPort> ui, SkinUse *skins);
    QList<QMessageBox *> notices() const { return m_window->findChildren<QMessageBox *>(); }

    DemoSite m_site;
    QString m_downloads;
    QWebEngineProfile *m_profile = nullptr;
    WebPage *m_page = nullptr;
    ScriptedUser *m_user = nullptr;
    DownloadManager *m_manager = nullptr;
    std::function<qint64()> m_lastInput;
    QList<QPointer<Request>> m_requests;
    std::unique_ptr<QWidget> m_window;
    Journal m_journal;
    Failures m_failures;
    FakeDesktopOpener m_desktop{m_journal, m_failures};
    FakeSkinUse m_skins;
    std::unique_ptr<SaveDialogAnswerer> m_answerer;
};

void TestDownloads::initTestCase()
{
    QVERIFY(m_site.start());
    m_site.exportHostRules();
    m_downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QVERIFY(!m_downloads.isEmpty());
    QVERIFY(QDir().mkpath(m_downloads));
    QCOMPARE(DownloadNames::defaultFolder(), m_downloads);

    m_profile = WebProfile::create(this);
    m_page = new WebPage(m_profile, m_desktop, {}, this);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [this](Request *request) { m_requests.append(request); });
}

void TestDownloads::init()
{
    auto user = std::make_unique<ScriptedUser>();
    m_user = user.get();
    m_manager = makeManager(std::move(user), nullptr);
    m_requests.clear();
    QDir(m_downloads).removeRecursively();
    QVERIFY(QDir().mkpath(m_downloads));
}

void TestDownloads::cleanup()
{
    delete m_manager;
    m_manager = nullptr;
    m_user = nullptr;
    m_lastInput = nullptr;
    m_answerer.reset();
    m_window.reset();
    m_journal.clear();
    m_skins = FakeSkinUse();
}

DownloadManager *TestDownloads::makeManager(std::unique_ptr<DownloadUiPort> ui, SkinUse *skins)
{
    return new DownloadManager(m_profile, std::move(ui), skins, [this] { return m_lastInput ? m_lastInput() : -1; },
                               DownloadLimits(), this);
}

void TestDownloads::useRealDialogs(SkinUse *skins)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(890, 550);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_answerer = std::make_unique<SaveDialogAnswerer>();
    delete m_manager;
    m_user = nullptr;
    m_manager = makeManager(std::make_unique<DownloadDialogs>(m_window.get(), m_desktop), skins);
    // However things go, no dialog stays open for ever: the test then fails on what is missing.
    QTimer::singleShot(90000, m_window.get(), [this] {
        for (QFileDialog *dialog : m_window->findChildren<QFileDialog *>())
            dialog->reject();
    });
}

void TestDownloads::cleanupTestCase()
{
    delete m_page;
    delete m_profile;
}

Request *TestDownloads::download(const QUrl &url, const std::function<void(Request *)> &whileRunning)
{
    m_page->load(url);
    if (!QTest::qWaitFor([this] { return !m_requests.isEmpty(); }, 30000))
        return nullptr;
    Request *request = m_requests.constLast();
    if (whileRunning) {
        if (!QTest::qWaitFor([request] { return request->receivedBytes() > 0 || request->isFinished(); }, 30000))
            return nullptr;
        whileRunning(request);
    }
    if (!QTest::qWaitFor([request] { return !request || request->isFinished()
                                            || request->state() == Request::DownloadCancelled; }, 60000))
        return nullptr;
    return request;
}

void TestDownloads::savedFileIsTheServedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("skin (.wsz)") << "velmoria_moonblue.wsz";
    QTest::newRow("skin pack, an attachment (.zip)") << "velmoria_pack.zip";
}

void TestDownloads::savedFileIsTheServedFile()
{
    QFETCH(QString, name);
    m_user->saveAnswers = {ScriptedUser::TakeProposal};

    Request *request = download(QUrl(SkinsUrl + name));
    QVERIFY(request);
    QCOMPARE(request->state(), Request::DownloadCompleted);

    const QString path = QDir(m_downloads).filePath(name);
    QCOMPARE(m_user->proposals, QStringList{path}); // the download folder, the server's name
    const QByteArray expected = served(name);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(contents(path), expected);

    QCOMPARE(m_user->opened, QList<quint32>{request->id()});
    QCOMPARE(m_user->closed, QList<quint32>{request->id()});
    QVERIFY(m_user->progressLabel.contains(name));
    QCOMPARE(m_user->lastReceived, qint64(expected.size()));
    QCOMPARE(m_user->told.size(), 1);
    QCOMPARE(m_user->told[0].kind, DownloadUiPort::Notice::Done);
    QCOMPARE(m_user->told[0].title, QStringLiteral("下载完成"));
    QVERIFY(m_user->told[0].text.contains(path));
    QCOMPARE(m_user->donePaths, QStringList{path});
    QVERIFY(m_user->questions.isEmpty());
}

void TestDownloads::existingFileIsReplacedOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("allow");
    QTest::newRow("replace refused, then cancelled") << false;
    QTest::newRow("replace allowed") << true;
}

void TestDownloads::existingFileIsReplacedOnlyWhenAllowed()
{
    QFETCH(bool, allow);
    const QString name = QStringLiteral("velmoria_jade.wsz");
    const QString existing = QDir(m_downloads).filePath(name);
    QVERIFY(writeFile(existing, "the user's own skin"));
    // The user ignores the numbered name offered and picks the existing file.
    m_user->saveAnswers = {existing};
    m_user->confirmAnswers = {allow};

    Request *request = download(QUrl(SkinsUrl + name));
    QVERIFY(request);

    QCOMPARE(m_user->questions.size(), 1);
    QVERIFY(m_user->questions[0].startsWith(QStringLiteral("文件已存在|")));
    QVERIFY(m_user->questions[0].contains(existing));
    if (allow) {
        QCOMPARE(request->state(), Request::DownloadCompleted);
        QCOMPARE(contents(existing), served(name));
        QCOMPARE(m_user->proposals.size(), 1);
        QCOMPARE(m_user->told.size(), 1);
        QCOMPARE(m_user->told[0].kind, DownloadUiPort::Notice::Done);
    } else {
        // Asked again where to save, with the refused file offered; then cancelled.
        QCOMPARE(m_user->proposals, (QStringList{QDir(m_downloads).filePath("velmoria_jade (1).wsz"), existing}));
        QCOMPARE(request->state(), Request::DownloadCancelled);
        QCOMPARE(contents(existing), QByteArray("the user's own skin"));
        QVERIFY(m_user->told.isEmpty());
    }
    QCOMPARE(QDir(m_downloads).entryList(QDir::Files), QStringList{name});
}

void TestDownloads::cancelledAtTheSaveDialog()
{
    m_user->saveAnswers = {QString()};
    Request *request = download(QUrl(SkinsUrl + "velmoria_moonblue.wsz"));
    QVERIFY(request);
    QCOMPARE(request->state(), Request::DownloadCancelled);
    QCOMPARE(m_user->proposals.size(), 1);
    QVERIFY(m_user->opened.isEmpty());
    QVERIFY(m_user->told.isEmpty());
    QVERIFY(QDir(m_downloads).isEmpty());
}

void TestDownloads::failureIsTold_data()
{
    QTest::addColumn<bool>("brokenConnection");
    QTest::newRow("folder cannot be created") << false;
    QTest::newRow("connection lost during the transfer") << true;
}

void TestDownloads::failureIsTold()
{
    QFETCH(bool, brokenConnection);

    BrokenServer broken;
    QUrl url(SkinsUrl + "velmoria_moonblue.wsz");
    QString name = QStringLiteral("velmoria_moonblue.wsz");
    if (brokenConnection) {
        QVERIFY(broken.listen(QHostAddress::LocalHost));
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/broken.wsz").arg(broken.serverPort()));
        name = QStringLiteral("broken.wsz");
        m_user->saveAnswers = {ScriptedUser::TakeProposal};
    } else {
        // A plain file where the folder should be.
        const QString blocker = QDir(m_downloads).filePath("blocker");
        QVERIFY(writeFile(blocker, "not a folder"));
        m_user->saveAnswers = {blocker + QStringLiteral("/skins/") + name};
    }

    Request *request = download(url, brokenConnection ? [&broken](Request *) { broken.dropAll(); }
                                                      : std::function<void(Request *)>());
    QVERIFY(request);
    QVERIFY(request->state() != Request::DownloadCompleted);
    QCOMPARE(m_user->told.size(), 1);
    const ScriptedUser::Told &notice = m_user->told[0];
    QCOMPARE(notice.kind, DownloadUiPort::Notice::Failed);
    QCOMPARE(notice.title, QStringLiteral("下载失败"));
    QVERIFY2(notice.text.startsWith(QStringLiteral("“%1”下载失败。\n").arg(name)), qPrintable(notice.text));
    if (brokenConnection) {
        QVERIFY(request->interruptReason() != Request::NoReason);
        QCOMPARE(notice.text, BrowserTexts::failedText(name, request->interruptReason()));
        // The engine's own wording never reaches the user.
        const QString engineText = request->interruptReasonString();
        QVERIFY2(engineText.isEmpty() || !notice.text.contains(engineText), qPrintable(notice.text));
    }
    QCOMPARE(QSet<quint32>(m_user->closed.cbegin(), m_user->closed.cend()),
             QSet<quint32>(m_user->opened.cbegin(), m_user->opened.cend()));
    QVERIFY(!QFileInfo::exists(QDir(m_downloads).filePath(name))); // no half file under the real name
}

void TestDownloads::pageCannotBuryTheUserInQuestions_data()
{
    QTest::addColumn<bool>("userActs");
    QTest::newRow("the page clicks on its own") << false;
    QTest::newRow("the user clicks each time") << true;
}

void TestDownloads::pageCannotBuryTheUserInQuestions()
{
    QFETCH(bool, userActs);
    if (userActs)
        m_lastInput = [] { return now(); };

    // The page clicks a download link every 200 ms; the user cancels every question.
    QVERIFY(load(m_page, QUrl(QStringLiteral("http://www.kelvore.example/test/downloads.htm"))));
    // Twice as many as the page may start on its own.
    QTRY_VERIFY_WITH_TIMEOUT(m_requests.size() >= 2 * DownloadLimits().unrequestedLimit, 30000);
    QVERIFY(load(m_page, QUrl(QStringLiteral("about:blank"))));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(m_requests.cbegin(), m_requests.cend(), [](const QPointer<Request> &r) {
                                 return !r || r->state() == Request::DownloadCancelled;
                             }),
                             10000);

    const QList<ScriptedUser::Told> refusals = [this] {
        QList<ScriptedUser::Told> found;
        for (const ScriptedUser::Told &t : std::as_const(m_user->told))
            if (t.kind == DownloadUiPort::Notice::Refused)
                found << t;
        return found;
    }();
    if (userActs) {
        // Every click of the user's own is asked about.
        QCOMPARE(m_user->proposals.size(), m_requests.size());
        QVERIFY(refusals.isEmpty());
    } else {
        // A few questions, then the rest are refused without one, with a single notice.
        QCOMPARE(m_user->proposals.size(), DownloadLimits().unrequestedLimit);
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(refusals[0].title, BrowserTexts::refusedTitle);
    }
    QVERIFY(QDir(m_downloads).isEmpty());
}

void TestDownloads::finishedNoticeNeverRunsAProgram_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("skinSupport");
    QTest::addColumn<QStringList>("buttons"); // besides 打开所在文件夹 and the close button
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("enterUsesSkin");

    const QString programs = QStringLiteral("test/programs/");
    const QString skins = QStringLiteral("softad/skins/");
    QTest::newRow("Windows program") << programs << "setup.exe" << true << QStringList() << BrowserTexts::programNote
                                     << false;
    QTest::newRow("desktop entry") << programs << "skin-viewer.desktop" << true << QStringList()
                                   << BrowserTexts::programNote << false;
    QTest::newRow("shell script") << programs << "install-skin.sh" << true << QStringList() << BrowserTexts::programNote
                                  << false;
    QTest::newRow("skin, without skin support") << skins << "velmoria_moonblue.wsz" << false
                                                << QStringList{BrowserTexts::openLabel} << QString() << false;
    QTest::newRow("skin") << skins << "velmoria_moonblue.wsz" << true << QStringList{BrowserTexts::useSkinLabel}
                          << BrowserTexts::skinNote << true;
    QTest::newRow("hostile skin archive") << skins << "velmoria_jade.wsz" << true << QStringList() << HostileRefusal
                                          << false;
}

void TestDownloads::finishedNoticeNeverRunsAProgram()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, skinSupport);
    QFETCH(QStringList, buttons);
    QFETCH(QString, note);
    QFETCH(bool, enterUsesSkin);

    const QString path = QDir(m_downloads).filePath(name);
    if (note == HostileRefusal)
        m_skins.inspections.insert(path, inspectionOf(SkinInspection::Verdict::Refused, HostileRefusal));
    else if (folder == QLatin1String("softad/skins/"))
        m_skins.inspections.insert(path, inspectionOf(SkinInspection::Verdict::Skin));
    m_skins.report = {true, {QStringLiteral("Audacious：皮肤已安装并选用。")}};
    useRealDialogs(skinSupport ? &m_skins : nullptr);

    Request *request = download(QUrl(QStringLiteral("http://www.kelvore.example/") + folder + name));
    QVERIFY(request);
    QCOMPARE(request->state(), Request::DownloadCompleted);
    QCOMPARE(m_answerer->asked, QStringList{name});
    QVERIFY(!m_answerer->sawModal);
    QCOMPARE(contents(path), served(name, folder));
    // Saved as data, never as a program.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), QFileDevice::Permissions());

    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QMessageBox *>(QStringLiteral("downloadDone")), 20000);
    QMessageBox *box = m_window->findChild<QMessageBox *>(QStringLiteral("downloadDone"));
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QStringList shown;
    for (QAbstractButton *b : box->buttons()) {
        if (b != box->button(QMessageBox::Close) && b->text() != BrowserTexts::showInFolderLabel)
            shown << b->text();
    }
    QCOMPARE(shown, buttons);
    QVERIFY(box->button(QMessageBox::Close));
    if (!note.isEmpty())
        QVERIFY2(box->text().endsWith(note), qPrintable(box->text()));

    // Enter, as a user does at a notice that has just come up.
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    QTRY_VERIFY(!m_window->findChild<QMessageBox *>(QStringLiteral("downloadDone")));

    // Nothing was handed to the desktop, nothing ran.
    QCOMPARE(m_journal, QStringList());
    QCOMPARE(m_skins.used, enterUsesSkin ? QStringList{path} : QStringList());
    QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/kelvore-script-ran")));
    QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/kelvore-desktop-entry-ran")));
}

void TestDownloads::userDownloadsWaitForTheOpenQuestion_data()
{
    QTest::addColumn<bool>("userActs"); // the user clicks in the page while the question is open
    QTest::addColumn<int>("more");      // downloads started while the first question is open
    QTest::addColumn<int>("asked");     // how many questions in all
    QTest::addColumn<QString>("refusal"); // the notice of the refused ones, if any

    QTest::newRow("the user's own, asked in turn after the question")
        << true << DownloadLimits().queueLimit << 1 + DownloadLimits().queueLimit << QString();
    QTest::newRow("a few at most") << true << DownloadLimits().queueLimit + 2 << 1 + DownloadLimits().queueLimit
                                   << BrowserTexts::queueFullText;
    // The page's own: a few, as for any download it starts; then refused.
    QTest::newRow("the page's own, limited as before") << false << DownloadLimits().queueLimit
                                                       << DownloadLimits().unrequestedLimit << BrowserTexts::refusedText;
}

void TestDownloads::userDownloadsWaitForTheOpenQuestion()
{
    QFETCH(bool, userActs);
    QFETCH(int, more);
    QFETCH(int, asked);
    QFETCH(QString, refusal);

    useRealDialogs(nullptr);
    qint64 lastInput = -1;
    m_lastInput = [&lastInput] { return lastInput; };
    const QUrl url(SkinsUrl + QStringLiteral("velmoria_jade.wsz"));
    // While the first save question is open, more downloads are started (the engine holds
    // them until it has its answer); then the question is answered.
    m_answerer->holdNext();
    m_answerer->onHeld = [&] {
        if (userActs)
            lastInput = now();
        for (int i = 1; i <= more; ++i)
            m_page->download(url, QStringLiteral("q%1.wsz").arg(i));
        m_answerer->release();
    };

    m_page->download(url, QStringLiteral("q0.wsz"));
    QTRY_VERIFY_WITH_TIMEOUT(m_requests.size() == 1 + more
                                 && std::all_of(m_requests.cbegin(), m_requests.cend(), [](const QPointer<Request> &r) {
                                        return !r || r->isFinished() || r->state() == Request::DownloadCancelled;
                                    }),
                             60000);

    // Asked one after the other (in the order the engine hands them over), each saved.
    QCOMPARE(m_answerer->asked.size(), asked);
    QCOMPARE(m_answerer->asked.value(0), QStringLiteral("q0.wsz"));
    QStringList saved = m_answerer->asked;
    saved.sort();
    QCOMPARE(QDir(m_downloads).entryList(QDir::Files, QDir::Name), saved);
    for (const QString &name : std::as_const(saved))
        QCOMPARE(contents(QDir(m_downloads).filePath(name)), served(QStringLiteral("velmoria_jade.wsz")));
    QStringList refusals;
    for (QMessageBox *box : notices()) {
        if (box->objectName() != QLatin1String("downloadDone"))
            refusals << box->text();
    }
    QCOMPARE(refusals, refusal.isEmpty() ? QStringList() : QStringList{refusal});
}

void TestDownloads::realSaveQuestionCancelled()
{
    useRealDialogs(nullptr);
    m_answerer->cancel = true;
    Request *request = download(QUrl(SkinsUrl + QStringLiteral("velmoria_moonblue.wsz")));
    QVERIFY(request);
    QCOMPARE(request->state(), Request::DownloadCancelled);
    QCOMPARE(m_answerer->asked, QStringList{QStringLiteral("velmoria_moonblue.wsz")});
    QVERIFY(!m_answerer->sawModal);
    QVERIFY(QDir(m_downloads).isEmpty());
    QVERIFY(notices().isEmpty());
}

int main(int argc, char *argv[])
{
    // Downloads land in a folder of this run, never in the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOWNLOAD_DIR"})
        qunsetenv(var);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    TestDownloads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloads.moc"
