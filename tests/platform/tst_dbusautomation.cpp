// SPDX-License-Identifier: GPL-3.0-or-later
// Automation objects on a real private session bus, with the real kvnotify as the component.
#include "scopedenvironment.h"
#include "testbus.h"

#include "core/platformerror.h"
#include "platform/dbusautomation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDBusConnectionInterface>
#include <QScopeGuard>
#include <QTest>

#include <dbus/dbus.h>

#include <cstring>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kv;

namespace {

// Drives DBusAutomation against buses that answer, refuse, stay silent or are not there at all,
// and checks what it returns, throws and reports. TestBus supplies a private daemon, while
// SilentSocket and RefusingBus play the peer at socket level. Each _data function fills the table
// whose rows the test of the same name fetches. A typical test brings up the bus, builds the
// automation on its address, creates the object, calls Notify and then reads the calls the
// component recorded. Failures must arrive as PlatformError, and busWasSilent() separates a mute
// bus from one that said no.
const QString ClassName = QStringLiteral("KVNotify.CNotify");
const QString ProductId = QStringLiteral("kvvelmoria");
const QString OtherInformation = QStringLiteral("Other information,Not used.");

// How a test reaches its bus.
enum class BusReach { Private, DeadSocket, Unset };
// How a bus can fail to answer at all.
enum class Silence { StoppedDaemon, SocketNeverAnswers };
// Which question the bus answers with an error.
enum class Refused { Hello, NameHasOwner, ListActivatableNames };

// Returns a descriptor the caller must close, or -1 when the path is too long or when socket, bind
// or listen fails. The bind creates the socket file, so the path must not exist yet; the tests put
// it in a QTemporaryDir.
int listeningSocket(const QString &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The comparison is >= to keep one byte for the terminating NUL, which the zeroed addr
    // supplies: with a sun_path of 108 bytes, a name of 107 fits and one of 108 is refused. No
    // descriptor is open yet, so there is nothing to close.
    if (name.size() >= qsizetype(sizeof addr.sun_path))
        return -1;
    memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket() skips this block and its -1 is returned below. The backlog lets the kernel
    // complete a client's connect before anyone calls accept, which SilentSocket depends on.
    if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A listening socket that accepts connections into its backlog and never reads from them.
class SilentSocket
{
public:
    // Construction does not report a failure by itself, so a test that needs the socket has to
    // check isListening() first.
    explicit SilentSocket(const QString &path) : m_fd(listeningSocket(path)) {}
    ~SilentSocket() { close(); }
    bool isListening() const { return m_fd >= 0; }
    // Refuses every waiting connection: their readers see the end of the stream.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Makes a second close harmless: the destructor also runs after an explicit close(), and
        // the old number could by then belong to another descriptor.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A bus that lets a client in and answers every message, its Hello first, with an error: a
// real peer speaking the D-Bus wire protocol, on a thread of its own.
class RefusingBus
{
public:
    // The thread starts only when the socket listens. It gets its own copy of the descriptor and
    // calls only static functions, so it never touches the object.
    explicit RefusingBus(const QString &path) : m_fd(listeningSocket(path))
    {
        if (m_fd >= 0)
            m_thread = std::thread([fd = m_fd] {
                // Clients are served one at a time, and the next one waits in the backlog. The
                // loop's last clause closes each client after serve() returns; a failing accept
                // ends the loop and with it the thread.
                for (int client; (client = ::accept(fd, nullptr, nullptr)) >= 0; ::close(client))
                    serve(client);
            });
    }
    ~RefusingBus()
    {
        // Without a listening socket no thread was started, and joining a thread that never ran
        // would throw.
        if (m_fd < 0)
            return;
        ::shutdown(m_fd, SHUT_RDWR); // ends the accept
        // The descriptor is closed only after the join, so its number cannot be reused while the
        // thread still accepts on it. The join also waits for a client being served: shutting down
        // the listening socket does not end that read, which returns once the client closes its
        // end.
        m_thread.join();
        ::close(m_fd);
    }
    bool isListening() const { return m_fd >= 0; }

private:
    // Works in two phases over one buffer: text lines until BEGIN, then binary messages for the
    // rest of the connection. The buffer outlives each read because a read may bring half a line
    // or several messages at once. Returns when the client closes, a read fails or a message does
    // not parse.
    static void serve(int client)
    {
        QByteArray in;
        char chunk[4096];
        bool begun = false;
        for (ssize_t n; (n = ::read(client, chunk, sizeof chunk)) > 0;) {
            in.append(chunk, n);
            // The authentication's lines: the client's NUL, AUTH, perhaps NEGOTIATE_UNIX_FD, BEGIN.
            while (!begun && in.contains("\r\n")) {
                const qsizetype end = in.indexOf("\r\n");
                const QByteArray line = in.left(end);
                // Removes the line with its two end bytes and nothing more. For "BEGIN\r\n" end is
                // 5 and 7 bytes go, so a message that came in the same read stays at the front of
                // the buffer.
                in.remove(0, end + 2);
                // Uses contains, since the client's leading NUL is still part of the first line
                // and startsWith would miss it. The ERROR given to NEGOTIATE_UNIX_FD only declines
                // the passing of descriptors; the client can still go on to BEGIN.
                if (line.contains("AUTH"))
                    reply(client, "OK 0123456789abcdef0123456789abcdef\r\n");
                else if (line.startsWith("NEGOTIATE_UNIX_FD"))
                    reply(client, "ERROR\r\n");
                else if (line.startsWith("BEGIN"))
                    begun = true;
            }
            // Runs in the same pass that saw BEGIN, so a Hello sent along with it is answered
            // without waiting for another read.
            while (begun) {
                const int needed = dbus_message_demarshal_bytes_needed(in.constData(), int(in.size()));
                // The size is 0 while the header is incomplete and negative for invalid data.
                // Otherwise it is the whole message: if 200 bytes are needed and 150 are here, the
                // loop stops and the next read adds to them.
                if (needed <= 0 || needed > in.size())
                    break;
                DBusError error;
                dbus_error_init(&error);
                DBusMessage *call = dbus_message_demarshal(in.constData(), needed, &error);
                dbus_error_free(&error);
                in.remove(0, needed);
                // Giving up here returns to the accept loop, which closes the client, so the peer
                // sees the end of the stream.
                if (!call)
                    return;
                // Built from the call, the error carries that call's serial as its reply serial,
                // which is how the client matches it to the question it asked.
                DBusMessage *refusal = dbus_message_new_error(call, DBUS_ERROR_ACCESS_DENIED, "refused");
                // No DBusConnection sends this message, so nothing else would give it a serial,
                // and the protocol forbids zero. A call with serial 1 is answered by a message
                // with serial 1001.
                dbus_message_set_serial(refusal, dbus_message_get_serial(call) + 1000);
                char *bytes = nullptr;
                int length = 0;
                if (dbus_message_marshal(refusal, &bytes, &length))
                    reply(client, QByteArray(bytes, length));
                // The marshalled buffer belongs to the caller. It is still null if marshalling
                // failed, which dbus_free accepts.
                dbus_free(bytes);
                dbus_message_unref(refusal);
                dbus_message_unref(call);
            }
        }
    }
    static void reply(int client, const QByteArray &bytes)
    {
        [[maybe_unused]] const ssize_t written = ::write(client, bytes.constData(), size_t(bytes.size()));
    }

    int m_fd;
    std::thread m_thread;
};

} // namespace

// Lets the enums travel through the QVariant cells of the test tables. The macro has to stand
// outside any namespace, although the types live in the anonymous one.
Q_DECLARE_METATYPE(BusReach)
Q_DECLARE_METATYPE(Silence)
Q_DECLARE_METATYPE(Refused)

class TestDBusAutomation : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the slots in this order. It does not count a _data slot as a test but calls it
    // to fill the table for the slot it is named after.
    void targetOf_data();
    void targetOf();
    void callIsRecordedAndAnswered_data();
    void callIsRecordedAndAnswered();
    void creationActivatesComponentOnCall();
    void preparedCreationStartsComponentAhead();
    void createFails_data();
    void createFails();
    void callFails_data();
    void callFails();
    void silentBusIsAbandoned_data();
    void silentBusIsAbandoned();
    void errorReplyIsAnAnswer_data();
    void errorReplyIsAnAnswer();
    void silenceFoundBeforeAnyThread_data();
    void silenceFoundBeforeAnyThread();
};

void TestDBusAutomation::targetOf_data()
{
    // The values streamed into a row fill the columns in the order they are added here, and QFETCH
    // finds them by name, with the same type.
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("path");

    // A dot becomes a slash and one more slash goes in front. Underscores are allowed, and so are
    // digits after a part's first character, as in C_2 below.
    QTest::newRow("the notifier") << "KVNotify.CNotify" << true << "/KVNotify/CNotify";
    QTest::newRow("three parts") << "Kv.Notify.C_2" << true << "/Kv/Notify/C_2";
    QTest::newRow("one part") << "KVNotify" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("empty part") << "KVNotify..CNotify" << false << "";
    QTest::newRow("leading dot") << ".CNotify" << false << "";
    QTest::newRow("trailing dot") << "KVNotify." << false << "";
    QTest::newRow("part starts with digit") << "KVNotify.2Notify" << false << "";
    // A bus name may hold '-', an object path may not.
    QTest::newRow("hyphen") << "KV-Notify.CNotify" << false << "";
    QTest::newRow("slash") << "KVNotify.C/Notify" << false << "";
    QTest::newRow("non-ASCII") << "KVNotify.通知" << false << "";
    // The limit counts the class name, not the path: 2 + 253 is 255 characters and passes although
    // its path has 256, while 2 + 254 is 256 and fails.
    QTest::newRow("255 characters") << "A." + QString(253, 'b') << true << "/A/" + QString(253, 'b');
    QTest::newRow("256 characters") << "A." + QString(254, 'b') << false << "";
}

void TestDBusAutomation::targetOf()
{
    QFETCH(QString, className);
    QFETCH(bool, valid);
    QFETCH(QString, path);

    const std::optional<DBusAutomation::Target> target = DBusAutomation::targetOf(className);
    QCOMPARE(target.has_value(), valid);
    if (valid) {
        // Service and interface are the class name unchanged; only the path is derived from it.
        QCOMPARE(target->service, className);
        QCOMPARE(target->path, path);
        QCOMPARE(target->interface, className);
    } else {
        QVERIFY_THROWS_EXCEPTION(PlatformError, DBusAutomation().createObject(className));
    }
}

void TestDBusAutomation::callIsRecordedAndAnswered_data()
{
    QTest::addColumn<QStringList>("options");
    // What the by-reference argument holds after the call, which is the component's answer and not
    // necessarily what was sent.
    QTest::addColumn<QString>("byRefAfter");

    QTest::newRow("answers the product identifier") << QStringList{} << ProductId;
    QTest::newRow("answers another text")
        << QStringList{"--reply", "kvvelmoria 改"} << QStringLiteral("kvvelmoria 改");
}

void TestDBusAutomation::callIsRecordedAndAnswered()
{
    QFETCH(QStringList, options);
    QFETCH(QString, byRefAfter);

    TestBus bus;
    QVERIFY(bus.startComponent(options));
    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    const std::unique_ptr<AutomationObject> notifier = automation.createObject(ClassName);

    // A copy, because callByName writes the answer into it. In the second row it ends as the other
    // text, while the record still shows the ProductId that was sent.
    QString productId = ProductId;
    notifier->callByName(QStringLiteral("Notify"), productId, OtherInformation);

    QCOMPARE(productId, byRefAfter);
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), 1);
    const QStringList call = calls.constFirst();
    // A record holds the time, the caller's unique bus name, which begins with a colon, and then
    // the two arguments.
    QCOMPARE(call.size(), 4);
    QVERIFY(QDateTime::fromString(call[0], Qt::ISODateWithMs).isValid());
    QVERIFY2(call[1].startsWith(':'), qPrintable(call[1]));
    QCOMPARE(call[2], ProductId);
    QCOMPARE(call[3], OtherInformation);
}

void TestDBusAutomation::creationActivatesComponentOnCall()
{
    TestBus bus;
    QVERIFY(!bus.address().isEmpty());
    // Gives the test its meaning: nobody owns the name and startComponent is not called, so the
    // component that later records the call must have been started through the bus.
    QVERIFY(!bus.nameHasOwner(ClassName));

    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    const std::unique_ptr<AutomationObject> notifier = automation.createObject(ClassName);
    QString productId = ProductId;
    notifier->callByName(QStringLiteral("Notify"), productId, OtherInformation);

    QVERIFY(bus.nameHasOwner(ClassName));
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.constFirst().mid(2), (QStringList{ProductId, OtherInformation}));
}

void TestDBusAutomation::preparedCreationStartsComponentAhead()
{
    TestBus bus;
    QVERIFY(!bus.address().isEmpty());
    QVERIFY(!bus.nameHasOwner(ClassName));

    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address(), QStringLiteral("prepared-watcher"));
    QVERIFY(watcher.isConnected());
    // A guard, because a failing QVERIFY returns from the function at once and the named
    // connection would otherwise stay registered in the process.
    const auto cleanup = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("prepared-watcher")); });
    // Taken after the watcher connects, so that its own name is in the list, and before prepare(),
    // so that everything newer stands out.
    const QStringList before = watcher.interface()->registeredServiceNames().value();

    // The component the bus can start is started without any call to it.
    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    automation.prepare(ClassName);
    // Polls because the component starts as a separate process and takes its name some time after
    // the request.
    QTRY_VERIFY_WITH_TIMEOUT(bus.nameHasOwner(ClassName), 10000);
    QVERIFY(bus.recordedCalls().isEmpty());
    // The connections that came meanwhile: the component's and the prepared one.
    const QString component = watcher.interface()->serviceOwner(ClassName).value();
    QStringList prepared;
    for (const QString &name : watcher.interface()->registeredServiceNames().value()) {
        // Keeps unique names that are new and not the component's. If :1.2 and :1.3 appeared and
        // :1.3 owns the class name, only :1.2 remains.
        if (name.startsWith(QLatin1Char(':')) && !before.contains(name) && name != component)
            prepared << name;
    }
    QCOMPARE(prepared.size(), 1);

    // The creation then uses the prepared connection, once: a second creation connects anew.
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<AutomationObject> notifier = automation.createObject(ClassName);
        QString productId = ProductId;
        notifier->callByName(QStringLiteral("Notify"), productId, OtherInformation);
    }
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), 2);
    // Field 1 is the caller's unique name, so it tells which connection carried the call.
    QCOMPARE(calls[0][1], prepared.constFirst());
    QVERIFY(calls[1][1] != prepared.constFirst());
    QCOMPARE(calls.constFirst().mid(2), (QStringList{ProductId, OtherInformation}));
}

void TestDBusAutomation::createFails_data()
{
    QTest::addColumn<BusReach>("reach");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("prepared");

    // Prepared ahead or not, a creation fails alike.
    for (const bool prepared : {false, true}) {
        const char *how = prepared ? ", prepared" : "";
        QTest::addRow("name neither owned nor activatable%s", how) << BusReach::Private << "KVNotify.CMissing" << prepared;
        QTest::addRow("bus address of a dead socket%s", how) << BusReach::DeadSocket << ClassName << prepared;
        QTest::addRow("no bus address at all%s", how) << BusReach::Unset << ClassName << prepared;
    }
}

void TestDBusAutomation::createFails()
{
    QFETCH(BusReach, reach);
    QFETCH(QString, className);
    QFETCH(bool, prepared);

    TestBus bus;
    // The component runs in every row, even where the automation cannot reach this bus. In the
    // first row it is there under another name, so creation must not settle for it.
    QVERIFY(bus.startComponent({}));
    QTemporaryDir emptyDir;
    QVERIFY(emptyDir.isValid());

    // The adapter reads the session bus address from the environment, as the program does.
    QByteArray address;
    switch (reach) {
    case BusReach::Private:
        address = bus.address().toUtf8();
        break;
    case BusReach::DeadSocket:
        // Nothing binds this path, so a connection to it fails at once instead of waiting.
        address = "unix:path=" + emptyDir.filePath("bus").toUtf8();
        break;
    case BusReach::Unset:
        break;
    }
    // The last argument is true only in the Unset row, the one that leaves address empty.
    const ScopedEnvironmentVariable busAddress("DBUS_SESSION_BUS_ADDRESS", address, address.isEmpty());
    // With no address libdbus looks for $XDG_RUNTIME_DIR/bus, then for an X11 autolaunch.
    const ScopedEnvironmentVariable runtimeDir("XDG_RUNTIME_DIR", emptyDir.path().toUtf8());
    const ScopedEnvironmentVariable display("DISPLAY", {}, true);

    // Built after the environment is arranged, since it is given no address, and destroyed before
    // the variables are restored.
    DBusAutomation automation;
    if (prepared)
        automation.prepare(className);
    QVERIFY_THROWS_EXCEPTION(PlatformError, automation.createObject(className));
    QVERIFY(bus.recordedCalls().isEmpty());
    // A bus that answers "no" is not a silent one: the program keeps using it.
    QVERIFY(!automation.busWasSilent());
}

void TestDBusAutomation::callFails_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("activated");
    QTest::addColumn<QString>("method");
    // How many calls got as far as the component's record: none when the method does not exist
    // there, one when the component took the call and then failed or never replied.
    QTest::addColumn<int>("recorded");

    QTest::newRow("method not offered") << QStringList{"--no-notify"} << false << "Notify" << 0;
    QTest::newRow("unknown method name") << QStringList{} << false << "Announce" << 0;
    QTest::newRow("error reply") << QStringList{"--fail"} << false << "Notify" << 1;
    QTest::newRow("no reply") << QStringList{"--hang"} << false << "Notify" << 1;
    QTest::newRow("activated, error reply") << QStringList{"--fail"} << true << "Notify" << 1;
    QTest::newRow("activated, no reply") << QStringList{"--hang"} << true << "Notify" << 1;
}

void TestDBusAutomation::callFails()
{
    QFETCH(QStringList, options);
    QFETCH(bool, activated);
    QFETCH(QString, method);
    QFETCH(int, recorded);

    // An activated component gets its options through the daemon's environment.
    QProcessEnvironment daemonEnvironment;
    // Has to be filled in before the TestBus is constructed, which receives it as an argument.
    if (activated)
        daemonEnvironment.insert("KVNOTIFY_OPTIONS", options.join(' '));
    TestBus bus(TestBus::Services::BuildTree, daemonEnvironment);
    if (activated)
        QVERIFY(!bus.address().isEmpty());
    else
        QVERIFY(bus.startComponent(options));

    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    // Creation succeeds in every row, even for a method the component lacks; only the call itself
    // may throw.
    const std::unique_ptr<AutomationObject> notifier = automation.createObject(ClassName);
    QString productId = ProductId;
    QVERIFY_THROWS_EXCEPTION(PlatformError,
                             notifier->callByName(method, productId, OtherInformation));

    // A failed call must leave the by-reference argument as it was.
    QCOMPARE(productId, ProductId);
    QCOMPARE(bus.recordedCalls().size(), recorded);
    if (activated)
        QVERIFY(bus.nameHasOwner(ClassName));
}

void TestDBusAutomation::silentBusIsAbandoned_data()
{
    QTest::addColumn<Silence>("silence");
    QTest::addColumn<bool>("prepared");
    for (const bool prepared : {false, true}) {
        const char *how = prepared ? ", prepared" : "";
        QTest::addRow("daemon stopped%s", how) << Silence::StoppedDaemon << prepared;
        QTest::addRow("socket accepts and never answers%s", how) << Silence::SocketNeverAnswers << prepared;
    }
}

void TestDBusAutomation::silentBusIsAbandoned()
{
    QFETCH(Silence, silence);
    QFETCH(bool, prepared);

    TestBus bus;
    QVERIFY(bus.startComponent({}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Created in both rows but used as the address only in the second; in the first, the daemon
    // itself goes quiet.
    SilentSocket socket(dir.filePath(QStringLiteral("bus")));
    QString address = bus.address();
    if (silence == Silence::SocketNeverAnswers) {
        QVERIFY(socket.isListening());
        address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
    } else {
        bus.setFrozen(true);
    }

    // Connecting alone never ends while the bus is silent: creation must give up by itself.
    DBusAutomation automation(500, address);
    if (prepared)
        automation.prepare(ClassName);
    QVERIFY_THROWS_EXCEPTION(PlatformError, automation.createObject(ClassName));
    // The attempt that ran out of time is still blocked on its worker, which the static count
    // shows.
    QVERIFY(DBusAutomation::runningWorkers() > 0);
    QVERIFY(automation.busWasSilent());

    // Once the bus speaks again (or the socket goes away) the abandoned attempt ends on its
    // own, quietly, and never goes on to call the component.
    bus.setFrozen(false);
    socket.close();
    // The count must reach zero before the record is read, or a late call from the worker could
    // arrive after the check.
    QTRY_COMPARE_WITH_TIMEOUT(DBusAutomation::runningWorkers(), 0, 30000);
    QVERIFY(bus.nameHasOwner(ClassName));
    QVERIFY(bus.recordedCalls().isEmpty());

    // And the bus, answering again, serves a new announcement as usual.
    DBusAutomation fresh(DBusAutomation::DefaultTimeoutMs, bus.address());
    QString productId = ProductId;
    // Uses bus.address(), because in the socket row the local address points at the socket just
    // closed. The temporary object lives until the end of the statement, so the call is complete
    // before it goes.
    fresh.createObject(ClassName)->callByName(QStringLiteral("Notify"), productId, OtherInformation);
    QCOMPARE(bus.recordedCalls().size(), 1);
}

void TestDBusAutomation::errorReplyIsAnAnswer_data()
{
    QTest::addColumn<Refused>("refused");
    QTest::newRow("Hello refused") << Refused::Hello;
    QTest::newRow("NameHasOwner refused") << Refused::NameHasOwner;
    QTest::newRow("ListActivatableNames refused") << Refused::ListActivatableNames;
}

void TestDBusAutomation::errorReplyIsAnAnswer()
{
    QFETCH(Refused, refused);

    // The daemon's policy refuses a question to the bus itself; it always lets Hello through,
    // so a peer of our own refuses that one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString peerSocket = dir.filePath(QStringLiteral("bus"));
    // Only one of the two is created per row, so the other stays null. Both are declared before
    // the automation and therefore outlive it.
    std::unique_ptr<TestBus> bus;
    std::unique_ptr<RefusingBus> peer;
    QString address;
    if (refused == Refused::Hello) {
        peer = std::make_unique<RefusingBus>(peerSocket);
        QVERIFY(peer->isListening());
        address = QStringLiteral("unix:path=") + peerSocket;
    } else {
        const QString method = refused == Refused::NameHasOwner ? QStringLiteral("NameHasOwner")
                                                                : QStringLiteral("ListActivatableNames");
        bus = std::make_unique<TestBus>(TestBus::Services::BuildTree, QProcessEnvironment(), QStringList{method});
        QVERIFY(!bus->address().isEmpty());
        address = bus->address();
    }

    // A refusal is an answer: the component counts as missing, and the bus is kept.
    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, address);
    QVERIFY_THROWS_EXCEPTION(PlatformError, automation.createObject(ClassName));
    QVERIFY(!automation.busWasSilent());
    if (bus)
        QVERIFY(bus->recordedCalls().isEmpty());
}

void TestDBusAutomation::silenceFoundBeforeAnyThread_data()
{
    QTest::addColumn<QString>("bus"); // how the session bus is reached, or fails to be
    // False means silence and nothing else: a row without any reachable bus still expects true.
    QTest::addColumn<bool>("answers");
    QTest::newRow("a bus that answers") << "private" << true;
    QTest::newRow("a bus that answers, escaped in the address") << "escaped" << true;
    QTest::newRow("daemon stopped") << "stopped" << false;
    QTest::newRow("socket accepts and never answers") << "silent socket" << false;
    QTest::newRow("no socket there: no bus, not a silent one") << "dead socket" << true;
    QTest::newRow("an address it cannot try") << "tcp" << true;
}

void TestDBusAutomation::silenceFoundBeforeAnyThread()
{
    QFETCH(QString, bus);
    QFETCH(bool, answers);

    TestBus daemon(TestBus::Services::None);
    QVERIFY(!daemon.address().isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socketPath = dir.filePath(QStringLiteral("bus"));
    // In the other rows the path lies in a directory that does not exist, so the bind fails and
    // socketPath stays without a socket. The dead socket row depends on that.
    SilentSocket silent(bus == QLatin1String("silent socket") ? socketPath : dir.filePath(QStringLiteral("none/x")));
    QString address = daemon.address();
    if (bus == QLatin1String("escaped")) {
        // Cuts the path out of the daemon's address: "unix:path=/tmp/x,guid=ab" gives "/tmp/x".
        const QString path = address.section(QStringLiteral("path="), 1).section(QLatin1Char(','), 0, 0);
        // Slashes are first spared from the encoding and then replaced, so /tmp/x becomes
        // %2ftmp%2fx. The address names the same socket and must be unescaped before it can be
        // reached.
        address = QStringLiteral("unix:path=") + QString::fromLatin1(QFile::encodeName(path).toPercentEncoding("/"))
            .replace(QStringLiteral("/"), QStringLiteral("%2f"));
    } else if (bus == QLatin1String("stopped")) {
        daemon.setFrozen(true);
    } else if (bus == QLatin1String("silent socket")) {
        QVERIFY(silent.isListening());
        address = QStringLiteral("unix:path=") + socketPath;
    } else if (bus == QLatin1String("dead socket")) {
        address = QStringLiteral("unix:path=") + socketPath;
    } else if (bus == QLatin1String("tcp")) {
        address = QStringLiteral("tcp:host=127.0.0.1,port=9");
    }
    // sessionBusAnswers() takes only a timeout, so the address has to reach it through the
    // environment.
    const ScopedEnvironmentVariable busAddress("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    // The directory has one entry per thread of this process. The entries "." and ".." are counted
    // both times and do not affect the comparison.
    const int threadsBefore = QDir(QStringLiteral("/proc/self/task")).count();
    QCOMPARE(DBusAutomation::sessionBusAnswers(500), answers);
    // It started no thread of its own, so it may run before any other does.
    QCOMPARE(QDir(QStringLiteral("/proc/self/task")).count(), threadsBefore);
    // Lets a stopped daemon run again before its TestBus is destroyed.
    daemon.setFrozen(false);
}

// Creates a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(TestDBusAutomation)
#include "tst_dbusautomation.moc"
