// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A private session bus (a real dbus-daemon) for one test, with the build tree's kvnotify as
// its activatable component. Everything on the bus records into one log in a temporary
// folder. The daemon and every component the test started end with the object; components
// the bus started leave when they lose the bus.
class TestBus
{
public:
    enum class Services { BuildTree, None };

    // daemonEnvironment is added to the daemon's environment, which the components it
    // activates inherit. The bus answers each of refusedQuestions (methods of the bus itself,
    // such as NameHasOwner) with an access-denied error.
    explicit TestBus(Services services = Services::BuildTree,
                     const QProcessEnvironment &daemonEnvironment = {},
                     const QStringList &refusedQuestions = {});
    ~TestBus();
    TestBus(const TestBus &) = delete;
    TestBus &operator=(const TestBus &) = delete;

    // Empty when the daemon did not come up.
    const QString &address() const { return m_address; }
    QString logPath() const;

    // Starts kvnotify with these options; true once it owns its name.
    bool startComponent(const QStringList &options);
    bool nameHasOwner(const QString &name);
    // Stops or continues the daemon (SIGSTOP / SIGCONT): a session bus that never answers.
    // Ask nothing of the bus while it is frozen.
    void setFrozen(bool frozen);

    // The recorded calls, each split into timestamp, sender, product id and other information.
    QList<QStringList> recordedCalls() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    std::vector<std::unique_ptr<QProcess>> m_components;
};

