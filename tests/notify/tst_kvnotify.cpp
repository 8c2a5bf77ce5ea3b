// SPDX-License-Identifier: GPL-3.0-or-later
// The real kvnotify on a real private bus: options from $KVNOTIFY_OPTIONS, the launch log's
// lines and place, a log it cannot write, rejected options, and when it ends.
#include "testbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <sys/stat.h>

namespace {

// Serves both as the bus name to wait for and as the interface name of the call.
const QString Service = QStringLiteral("KVNotify.CNotify");

// One kvnotify process on the test's bus, with an environment of the test's choosing.
class Component
{
public:
    // Only prepares the process; start() runs it. The connection name must be new for each
    // component, because Qt hands out the existing connection when a name is used again, and that
    // one may belong to an earlier test's bus.
    Component(const TestBus &bus, const QStringList &arguments, const QProcessEnvironment &extra,
              const QString &connectionName)
        : m_connection(QDBusConnection::connectToBus(bus.address(), connectionName))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Options set in the tester's own environment would otherwise change the results.
        environment.remove(QStringLiteral("KVNOTIFY_OPTIONS"));
        // The bus address and log path are set before the extra variables are applied, so that a
        // test can replace or remove them.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("KVNOTIFY_LOG"), bus.logPath());
        for (const QString &name : extra.keys()) {
            // The marker removes a variable altogether. An empty value is different: the variable
            // stays set, but empty, and logPath() tests both.
            if (extra.value(name) == QLatin1String("<unset>"))
                environment.remove(name);
            else
                environment.insert(name, extra.value(name));
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(KV_KVNOTIFY_PATH));
        m_process.setArguments(arguments);
    }

    ~Component()
    {
        // A test may stop at a failed check while the process still runs, so it is killed here and
        // does not outlive the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // True once it owns its name; false when it ends first or takes too long.
    bool start()
    {
        // Watching begins before the process starts, so its registration cannot slip by unseen.
        QDBusServiceWatcher watcher(Service, m_connection, QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        QSignalSpy finished(&m_process, &QProcess::finished);
        m_process.start();
        // The wait also stops when the process ends, so a rejected start fails at once instead of
        // after 10 seconds. The second condition then tells the two outcomes apart.
        return QTest::qWaitFor([&] { return !registered.isEmpty() || !finished.isEmpty(); }, 10000)
               && !registered.isEmpty();
    }

    // Notify's answer, or the error's name and message.
    QDBusMessage notify(const QString &productId, const QString &otherInfo)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(Service, QStringLiteral("/KVNotify/CNotify"),
                                                           Service, QStringLiteral("Notify"));
        call << productId << otherInfo;
        // Blocks for up to 10 seconds. A timeout comes back as an error message too, so tests for
        // an expected error compare its name as well as its type.
        return m_connection.call(call, QDBus::Block, 10000);
    }

    QProcess &process() { return m_process; }
    // The bus gives each connection such a name. It is what the log has to show as the caller.
    QString uniqueName() const { return m_connection.baseService(); }

private:
    QDBusConnection m_connection;
    QProcess m_process;
};

// Splits at the first equals sign, so a value may contain more of them. "KVNOTIFY_LOG=" gives that
// variable an empty value.
QProcessEnvironment environmentOf(const QStringList &assignments)
{
    QProcessEnvironment environment;
    for (const QString &assignment : assignments)
        environment.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    return environment;
}

} // namespace

class TestKvNotify : public QObject
{
    Q_OBJECT
private slots:
    void optionsFromEnvironment_data();
    void optionsFromEnvironment();
    void logLineKeepsEveryField_data();
    void logLineKeepsEveryField();
    void logPath_data();
    void logPath();
    void unwritableLogIsAnErrorReply_data();
    void unwritableLogIsAnErrorReply();
    void rejectedStart_data();
    void rejectedStart();
    void endsWithoutIdleOrBus_data();
    void endsWithoutIdleOrBus();
    void callsKeepItRunning();

private:
    int m_connections = 0;
    // Counts up before use, so the names are tst_kvnotify-1, tst_kvnotify-2 and so on across all
    // tests of this class.
    QString nextConnection() { return QStringLiteral("tst_kvnotify-%1").arg(++m_connections); }
};

void TestKvNotify::optionsFromEnvironment_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");

    // The answer shows how the text was split: both spaces between the words must survive.
    QTest::newRow("double quotes group words") << R"(--reply "two  words")" << QStringList{} << "two  words";
    QTest::newRow("quotes within a word") << R"(--reply=a" b "c)" << QStringList{} << "a b c";
    QTest::newRow("three quotes are one") << R"(--reply """quoted""")" << QStringList{} << R"("quoted")";
    // The backslash before the space does not protect it. The value ends there, backslash
    // included, and "end" becomes a word of its own.
    QTest::newRow("backslashes are ordinary") << R"(--reply back\slash\ end)" << QStringList{} << R"(back\slash\)";
    QTest::newRow("tabs and line breaks separate") << "\t--reply\n\n改 " << QStringList{} << "改";
    // Were the quotes kept as an empty word, that word would be the value of --reply and the
    // answer would be empty.
    QTest::newRow("empty quotes are no word") << R"(--reply "" word)" << QStringList{} << "word";
    // When an option is given twice the later one counts, so the command line overrides the
    // environment.
    QTest::newRow("the command line comes after")
        << "--reply environment" << QStringList{"--reply", "command line"} << "command line";
    QTest::newRow("both sources together")
        << "--exit-after-idle 30" << QStringList{"--reply=x"} << "x";
    // Without --reply the answer equals the product ID that the test sends.
    QTest::newRow("nothing given") << "" << QStringList{} << "kvvelmoria";
}

void TestKvNotify::optionsFromEnvironment()
{
    QFETCH(QString, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);

    TestBus bus(TestBus::Services::None);
    QVERIFY(!bus.address().isEmpty());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVNOTIFY_OPTIONS"), environment);
    Component component(bus, arguments, extra, nextConnection());
    QVERIFY(component.start());

    const QDBusMessage reply = component.notify(QStringLiteral("kvvelmoria"), QStringLiteral("other"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // value(0) gives an empty result for a reply without arguments, so the comparison fails where
    // at(0) would abort.
    QCOMPARE(reply.arguments().value(0).toString(), answer);
}

void TestKvNotify::logLineKeepsEveryField_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("otherInfo");
    QTest::addColumn<QString>("loggedProductId");
    QTest::addColumn<QString>("loggedOtherInfo");

    QTest::newRow("plain") << "kvvelmoria" << "Other information,Not used." << "kvvelmoria"
                           << "Other information,Not used.";
    // Tabs separate the fields, so a tab inside a field is written as a backslash and a t.
    QTest::newRow("tab") << "a\tb" << "\t" << R"(a\tb)" << R"(\t)";
    QTest::newRow("line breaks") << "a\nb" << "c\r\nd" << R"(a\nb)" << R"(c\r\nd)";
    // Backslashes are doubled to keep the log unambiguous: a real tab is logged as a\tb, while a
    // backslash followed by t is logged as a\\tb.
    QTest::newRow("backslash before a letter") << R"(a\tb)" << R"(\)" << R"(a\\tb)" << R"(\\)";
    QTest::newRow("Chinese and empty") << "皮肤社区" << "" << "皮肤社区" << "";
}

void TestKvNotify::logLineKeepsEveryField()
{
    QFETCH(QString, productId);
    QFETCH(QString, otherInfo);

    TestBus bus(TestBus::Services::None);
    QVERIFY(!bus.address().isEmpty());
    Component component(bus, {}, {}, nextConnection());
    QVERIFY(component.start());
    // The log is read as soon as the reply is here, so the line has to be written before the
    // component answers.
    QCOMPARE(component.notify(productId, otherInfo).type(), QDBusMessage::ReplyMessage);

    QFile log(bus.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // One line break, at the very end: breaks inside the fields must have been escaped.
    QVERIFY2(text.endsWith(QLatin1Char('\n')) && text.count(QLatin1Char('\n')) == 1, qPrintable(text));
    // The final line break is cut off first so that it does not stick to the last field. Empty
    // parts are kept, so an empty last field still makes four.
    const QStringList fields = text.chopped(1).split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 4);
    // Date and time with milliseconds, marked as UTC by the Z.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)")).match(fields[0]).hasMatch(),
             qPrintable(fields[0]));
    QCOMPARE(fields[1], component.uniqueName());
    // QTEST compares with the named column of the current data row.
    QTEST(fields[2], "loggedProductId");
    QTEST(fields[3], "loggedOtherInfo");
}

void TestKvNotify::logPath_data()
{
    // In the values, HOME, STATE and LOG stand for folders of the test.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected");

    // The explicit path wins over XDG_STATE_HOME, and its folders do not exist yet, so the
    // component has to create them.
    QTest::newRow("KVNOTIFY_LOG") << QStringList{"KVNOTIFY_LOG=LOG/new/folders/calls.log", "XDG_STATE_HOME=STATE"}
                                  << "LOG/new/folders/calls.log";
    QTest::newRow("XDG_STATE_HOME") << QStringList{"KVNOTIFY_LOG=<unset>", "XDG_STATE_HOME=STATE"}
                                    << "STATE/kvnotify/launches.log";
    // An empty KVNOTIFY_LOG counts as not given. The relative folder is passed over too, which
    // leaves the default below HOME.
    QTest::newRow("relative XDG_STATE_HOME is ignored")
        << QStringList{"KVNOTIFY_LOG=", "XDG_STATE_HOME=relative/state"} << "HOME/.local/state/kvnotify/launches.log";
    QTest::newRow("neither") << QStringList{"KVNOTIFY_LOG=<unset>", "XDG_STATE_HOME=<unset>"}
                             << "HOME/.local/state/kvnotify/launches.log";
}

void TestKvNotify::logPath()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Takes its text by value, so the caller's string stays as it is. Matching is case-sensitive:
    // the lowercase folder names put in are not replaced again by the next step.
    // "STATE/kvnotify/launches.log" becomes the same path below the test's "state" folder.
    const auto resolved = [&](QString text) {
        return text.replace(QLatin1String("HOME"), dir.filePath(QStringLiteral("home")))
            .replace(QLatin1String("STATE"), dir.filePath(QStringLiteral("state")))
            .replace(QLatin1String("LOG"), dir.filePath(QStringLiteral("log")));
    };
    // HOME is redirected in every row, so the rows that fall back to it do not write into the
    // tester's real home folder.
    QProcessEnvironment extra = environmentOf(QStringList{"HOME=HOME"} + environment);
    // Only the values are resolved, not the names. "<unset>" contains none of the three words and
    // reaches the component unchanged.
    for (const QString &name : extra.keys())
        extra.insert(name, resolved(extra.value(name)));

    TestBus bus(TestBus::Services::None);
    QVERIFY(!bus.address().isEmpty());
    Component component(bus, {}, extra, nextConnection());
    QVERIFY(component.start());
    QCOMPARE(component.notify(QStringLiteral("kvvelmoria"), QStringLiteral("other")).type(),
             QDBusMessage::ReplyMessage);

    QFile log(resolved(expected));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    QCOMPARE(log.readAll().count('\n'), 1);
    // This is the path a component gets by default, and each row replaces or removes it. A file
    // here would mean that the row's setting had no effect.
    QVERIFY(!QFile::exists(bus.logPath()));
}

void TestKvNotify::unwritableLogIsAnErrorReply_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("FIFO without a reader") << "fifo";
    QTest::newRow("folder in the file's place") << "folder";
    QTest::newRow("file in the folder's place") << "file above";
}

void TestKvNotify::unwritableLogIsAnErrorReply()
{
    QFETCH(QString, obstacle);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("launches.log"));
    if (obstacle == QLatin1String("fifo")) {
        // Opening a FIFO for writing normally waits for a reader, which would leave the call
        // without an answer.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (obstacle == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("launches.log")));
    } else {
        // Opening it creates a regular file named "state", so no folder of that name can be made
        // for the log below it.
        QFile above(dir.filePath(QStringLiteral("state")));
        QVERIFY(above.open(QIODevice::WriteOnly));
        path = dir.filePath(QStringLiteral("state/kvnotify/launches.log"));
    }

    TestBus bus(TestBus::Services::None);
    QVERIFY(!bus.address().isEmpty());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVNOTIFY_LOG"), path);
    Component component(bus, {}, extra, nextConnection());
    QVERIFY(component.start());

    // Answered at once with an error, and again for the next call: nothing waits on the FIFO.
    for (int call = 0; call < 2; ++call) {
        // The second round shows that the component goes on after a failed write and reports the
        // next failure in the same way.
        const QDBusMessage reply = component.notify(QStringLiteral("kvvelmoria"), QStringLiteral("other"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("KVNotify.Error.NotRecorded"));
        QCOMPARE(reply.errorMessage(), QStringLiteral("Cannot write ") + path);
    }
    // The obstacle must still be there: the component may not put a regular log file in its place.
    QVERIFY(QFileInfo(path).isFile() == false);
}

void TestKvNotify::rejectedStart_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<int>("exitCode");
    // For a failure this is the whole error output, for help just the beginning of the standard
    // output.
    QTest::addColumn<QString>("output");

    QTest::newRow("unknown option") << "" << QStringList{"--bogus"} << false << 1
                                    << "kvnotify: Unknown option 'bogus'.\n";
    // Unknown options from both sources are collected into one message, in the order in which the
    // sources are joined.
    QTest::newRow("unknown options from both sources, environment first")
        << "--first" << QStringList{"--second"} << false << 1 << "kvnotify: Unknown options: first, second.\n";
    // Letters after one dash are separate options: h is known, so the message names just x.
    QTest::newRow("short options one by one") << "" << QStringList{"-hx"} << false << 1
                                              << "kvnotify: Unknown option 'x'.\n";
    QTest::newRow("missing value") << "" << QStringList{"--reply"} << false << 1
                                   << "kvnotify: Missing value after '--reply'.\n";
    QTest::newRow("value where none is taken") << "" << QStringList{"--hang=1"} << false << 1
                                               << "kvnotify: Unexpected value after '--hang'.\n";
    // Only plain digits are meant to pass. A parser for floating-point numbers would read 1e3 as
    // 1000.
    QTest::newRow("idle time not a number") << "--exit-after-idle 1e3" << QStringList{} << false << 1
                                            << "kvnotify: --exit-after-idle needs a number of seconds\n";
    QTest::newRow("negative idle time") << "" << QStringList{"--exit-after-idle=-1"} << false << 1
                                        << "kvnotify: --exit-after-idle needs a number of seconds\n";
    // The conflict is found even when each option comes from a different source.
    QTest::newRow("fail and hang") << "--fail" << QStringList{"--hang"} << false << 1
                                   << "kvnotify: --fail and --hang exclude each other\n";
    QTest::newRow("name already taken") << "" << QStringList{} << true << 1
                                        << "kvnotify: cannot own KVNotify.CNotify: \n";
    QTest::newRow("an unknown option wins over help") << "--bogus" << QStringList{"--help"} << false << 1
                                                      << "kvnotify: Unknown option 'bogus'.\n";
    QTest::newRow("help, the usage first") << "" << QStringList{"-h"} << false << 0
                                           << "Usage: " KV_KVNOTIFY_PATH " [options]\n";
}

void TestKvNotify::rejectedStart()
{
    QFETCH(QString, environment);
    QFETCH(QStringList, arguments);
    QFETCH(bool, nameTaken);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    TestBus bus(TestBus::Services::None);
    QVERIFY(!bus.address().isEmpty());
    // Another instance takes the name first, so the one under test finds it owned.
    if (nameTaken)
        QVERIFY(bus.startComponent({}));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVNOTIFY_OPTIONS"), environment);
    Component component(bus, arguments, extra, nextConnection());
    // Started directly, because Component::start() waits for the name to be registered, and a
    // rejected process never gets that far.
    component.process().start();
    QVERIFY(component.process().waitForFinished(10000));
    QCOMPARE(component.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(component.process().exitCode(), exitCode);
    // Help is a success and goes to standard output, rejections go to standard error.
    const QString text = QString::fromUtf8(exitCode == 0 ? component.process().readAllStandardOutput()
                                                         : component.process().readAllStandardError());
    QVERIFY2(text.startsWith(output), qPrintable(text));
    // Nothing may follow the message, such as a usage text or a second error.
    if (exitCode != 0)
        QCOMPARE(text, output);
    QVERIFY(!QFile::exists(bus.logPath()));
}

void TestKvNotify::endsWithoutIdleOrBus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("callFirst");
    QTest::addColumn<bool>("busGoesAway");

    QTest::newRow("idle time over") << QStringList{"--exit-after-idle", "1"} << false << false;
    QTest::newRow("idle time over after a call") << QStringList{"--exit-after-idle=1"} << true << false;
    // An idle time of 0 switches the idle end off, so the process can end only because the bus is
    // gone.
    QTest::newRow("bus gone, never idle") << QStringList{"--exit-after-idle", "0"} << false << true;
    QTest::newRow("bus gone, default idle time") << QStringList{} << false << true;
}

void TestKvNotify::endsWithoutIdleOrBus()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, callFirst);
    QFETCH(bool, busGoesAway);

    // Held by pointer so that the bus can be ended in the middle of the test while the component
    // still runs.
    auto bus = std::make_unique<TestBus>(TestBus::Services::None);
    QVERIFY(!bus->address().isEmpty());
    Component component(*bus, arguments, {}, nextConnection());
    QVERIFY(component.start());
    if (callFirst)
        QCOMPARE(component.notify(QStringLiteral("kvvelmoria"), QStringLiteral("other")).type(),
                 QDBusMessage::ReplyMessage);
    // Destroying the bus also cuts the test's own connection, so no call may follow from here on.
    if (busGoesAway)
        bus.reset();

    QVERIFY(component.process().waitForFinished(10000));
    // Losing the bus or running out of idle time is an orderly end, neither a crash nor an error
    // code.
    QCOMPARE(component.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(component.process().exitCode(), 0);
}

void TestKvNotify::callsKeepItRunning()
{
    TestBus bus(TestBus::Services::None);
    QVERIFY(!bus.address().isEmpty());
    Component component(bus, {QStringLiteral("--exit-after-idle=2")}, {}, nextConnection());
    QVERIFY(component.start());
    // Calls closer together than the idle time, for more than twice that time: each one
    // starts the idle time anew, so every call is answered.
    QElapsedTimer clock;
    clock.start();
    // 5 seconds against an idle time of 2: if calls did not restart the countdown, the process
    // would be gone after about 2 seconds and the next call would fail.
    while (clock.elapsed() < 5000) {
        QCOMPARE(component.notify(QStringLiteral("kvvelmoria"), QStringLiteral("other")).type(),
                 QDBusMessage::ReplyMessage);
        // Well below the idle time, and the event loop keeps running during the wait.
        QTest::qWait(400);
    }
    // Then it ends by itself, once the idle time is over.
    QVERIFY(component.process().waitForFinished(10000));
    QCOMPARE(component.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(component.process().exitCode(), 0);
}

// Bus and process handling need only a core application, so this test runs without a display.
QTEST_GUILESS_MAIN(TestKvNotify)
#include "tst_kvnotify.moc"
