// SPDX-License-Identifier: GPL-3.0-or-later
#include "testbus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <atomic>

#include <signal.h>

namespace {

std::atomic<int> connectionSerial = 0;

// Waits for a condition that another process brings about; gives up after a while.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

TestBus::TestBus(Services services, const QProcessEnvironment &daemonEnvironment, const QStringList &refusedQuestions)
{
    if (!m_dir.isValid())
        return;
    QString configPath = QStringLiteral(KV_TEST_SESSION_CONF);
    if (services == Services::None || !refusedQuestions.isEmpty()) {
        QFile config(configPath);
        if (!config.open(QIODevice::ReadOnly))
            return;
        QString text = QString::fromUtf8(config.readAll());
        if (services == Services::None)
            text.remove(QRegularExpression(QStringLiteral("<servicedir>[^<]*</servicedir>")));
        QString denials;
        for (const QString &method : refusedQuestions)
            denials += QStringLiteral("<deny send_destination=\"org.freedesktop.DBus\" "
                                      "send_interface=\"org.freedesktop.DBus\" send_member=\"%1\"/>\n")
                           .arg(method);
        text.replace(QStringLiteral("</policy>"), denials + QStringLiteral("</policy>"));
        configPath = m_dir.filePath(QStringLiteral("session.conf"));
        QFile copy(configPath);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(text.toUtf8()) < 0)
            return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KVNOTIFY_LOG"), logPath());
    environment.insert(daemonEnvironment);
    m_daemon.setProcessEnvironment(environment);
    // The daemon's complaints (it cannot raise its fd limit in a container) only matter when
    // it does not come up.
    const auto reportFailure = [this] {
        qWarning("dbus-daemon did not start: %s", m_daemon.readAllStandardError().constData());
    };
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000)) {
        reportFailure();
        return;
    }
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000)) {
            reportFailure();
            return;
        }
    }
    const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();

    m_connectionName = QStringLiteral("test-bus-%1").arg(++connectionSerial);
    if (QDBusConnection::connectToBus(address, m_connectionName).isConnected())
        m_address = address;
}

TestBus::~TestBus()
{
    setFrozen(false);
    for (const std::unique_ptr<QProcess> &component : m_components) {
        component->kill();
        component->waitForFinished(10000);
    }
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
    }
}

void TestBus::setFrozen(bool frozen)
{
    if (m_daemon.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_daemon.processId()), frozen ? SIGSTOP : SIGCONT);
}

QString TestBus::logPath() const
{
    return m_dir.filePath(QStringLiteral("launches.log"));
}

bool TestBus::startComponent(const QStringList &options)
{
    if (m_address.isEmpty())
        return false;
    auto component = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("KVNOTIFY_LOG"), logPath());
    environment.remove(QStringLiteral("KVNOTIFY_OPTIONS"));
    component->setProcessEnvironment(environment);
    component->setProcessChannelMode(QProcess::ForwardedChannels);
    component->start(QStringLiteral(KV_KVNOTIFY_PATH), options);
    QProcess *started = component.get();
    m_components.push_back(std::move(component));
    if (!started->waitForStarted(10000))
        return false;
    return eventually([&] {
        return started->state() == QProcess::Running && nameHasOwner(QStringLiteral("KVNotify.CNotify"));
    });
}

bool TestBus::nameHasOwner(const QString &name)
{
    if (m_address.isEmpty())
        return false;
    const QDBusReply<bool> reply =
        QDBusConnection(m_connectionName).interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

QList<QStringList> TestBus::recordedCalls() const
{
    QList<QStringList> calls;
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return calls;
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        calls << line.split(QLatin1Char('\t'));
    return calls;
}
