// SPDX-License-Identifier: GPL-3.0-or-later
// kvnotify: the reference notification component KVNotify.CNotify on the session bus.
#include "launchlog.h"
#include "notifier.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

const QString ServiceName = QStringLiteral("KVNotify.CNotify");
const QString ObjectPath = QStringLiteral("/KVNotify/CNotify");

// $KVNOTIFY_OPTIONS holds options in command-line syntax. It reaches instances that the bus
// starts, whose command line is fixed by the activation file.
QStringList argumentsWithEnvironment(const QStringList &arguments)
{
    QStringList result = arguments;
    result.remove(0);
    const QStringList fromEnvironment = QProcess::splitCommand(qEnvironmentVariable("KVNOTIFY_OPTIONS"));
    result = fromEnvironment + result;
    result.prepend(arguments.value(0));
    return result;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "kvnotify: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvnotify"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Notification component KVNotify.CNotify: records each Notify(productId, otherInfo) call "
        "in $KVNOTIFY_LOG or $XDG_STATE_HOME/kvnotify/launches.log. Options may also be given "
        "in $KVNOTIFY_OPTIONS."));
    parser.addHelpOption();
    const QCommandLineOption failOption(QStringLiteral("fail"),
                                        QStringLiteral("Answer Notify with a D-Bus error."));
    const QCommandLineOption hangOption(QStringLiteral("hang"),
                                        QStringLiteral("Never answer Notify."));
    const QCommandLineOption noNotifyOption(QStringLiteral("no-notify"),
                                            QStringLiteral("Offer no Notify method."));
    const QCommandLineOption replyOption(
        QStringLiteral("reply"), QStringLiteral("Answer Notify with <text> instead of the product identifier."),
        QStringLiteral("text"));
    const QCommandLineOption idleOption(
        QStringLiteral("exit-after-idle"),
        QStringLiteral("Quit after <seconds> without a call (0: never; default 60)."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOptions({failOption, hangOption, noNotifyOption, replyOption, idleOption});
    parser.process(argumentsWithEnvironment(QCoreApplication::arguments()));

    bool idleValid = false;
    const int idleSeconds = parser.value(idleOption).toInt(&idleValid);
    if (!idleValid || idleSeconds < 0)
        return fail(QStringLiteral("--exit-after-idle needs a number of seconds"));
    if (parser.isSet(failOption) && parser.isSet(hangOption))
        return fail(QStringLiteral("--fail and --hang exclude each other"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("no session bus"));

    const Notifier::Mode mode = parser.isSet(failOption)   ? Notifier::Mode::Fail
                                : parser.isSet(hangOption) ? Notifier::Mode::Hang
                                                           : Notifier::Mode::Answer;
    Notifier notifier(LaunchLog(LaunchLog::defaultPath()), mode,
                      parser.isSet(replyOption) ? parser.value(replyOption) : QString());
    // Without Notify the object still exists, so a call fails as an unknown method.
    QObject bareObject;
    QObject *exported = parser.isSet(noNotifyOption) ? &bareObject : static_cast<QObject *>(&notifier);
    if (!bus.registerObject(ObjectPath, exported, QDBusConnection::ExportScriptableSlots))
        return fail(QStringLiteral("cannot register %1").arg(ObjectPath));
    // The object is in place before the name is taken, so no call can arrive too early.
    if (!bus.registerService(ServiceName))
        return fail(QStringLiteral("cannot own %1: %2").arg(ServiceName, bus.lastError().message()));

    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &application, &QCoreApplication::quit);
    if (idleSeconds > 0) {
        idle.start(idleSeconds * 1000);
        QObject::connect(&notifier, &Notifier::called, &idle, qOverload<>(&QTimer::start));
    }
    // Qt reports no loss of the bus; without this check an instance would outlive its bus.
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &application, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    busWatch.start(1000);

    return QCoreApplication::exec();
}
