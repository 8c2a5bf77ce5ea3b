// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

#include <QString>

#include <memory>
#include <optional>

namespace kv {

// Automation objects on the D-Bus session bus. A class name "A.B" names the bus name "A.B",
// the object "/A/B" and the interface "A.B". An object counts as creatable when its name is
// owned or activatable; the bus starts an activatable component on the first call.
//
// The launch announcement runs before the window appears, so every step of it is bounded by
// the time-out, connecting to the bus included: creation (connect, register, the two
// questions) gets one time limit and each call another. libdbus cannot cancel a blocking
// connect or call, so each step runs on a worker thread of its own (the bottom layer's
// SessionBus and BoundedWork) that is abandoned when the time is up; an abandoned step
// finishes on its own later, touches nothing but its own connection and never goes on to the
// next step.
class DBusAutomation : public AutomationPort
{
public:
    static constexpr int DefaultTimeoutMs = 3000;

    struct Target
    {
        QString service;
        QString path;
        QString interface;
        friend bool operator==(const Target &, const Target &) = default;
    };

    // An empty bus address means the session bus of the moment: $DBUS_SESSION_BUS_ADDRESS,
    // read on each creation, or libdbus's own default when it is unset.
    explicit DBusAutomation(int timeoutMs = DefaultTimeoutMs, QString busAddress = {});
    ~DBusAutomation() override;
    DBusAutomation(const DBusAutomation &) = delete;
    DBusAutomation &operator=(const DBusAutomation &) = delete;

    // Starts, on a thread of its own, what the next createObject(className) does first:
    // the connection to the bus and the look-up of the component; a component the bus can
    // start but that is not running yet is asked to start. Returns at once; the creation then
    // waits only for what is not done yet, within its usual time limit. Its outcome, failures
    // included, is the creation's.
    void prepare(const QString &className);

    // Nothing when the class name cannot name a bus name, object path and interface alike.
    static std::optional<Target> targetOf(const QString &className);

    std::unique_ptr<AutomationObject> createObject(const QString &className) override;

    // Whether a creation of this object found the bus silent: it did not answer in time at
    // all. Only a record: the next creation asks the bus again.
    bool busWasSilent() const { return m_busSilent; }
    // The session bus as libdbus would find it.
    static QString sessionBusAddress();
    // Whether the session bus answers at all: it takes a connection and answers the first
    // line of the greeting within the time limit. Runs on the calling thread alone and starts
    // none, so that it can run before any thread does. True for an address it cannot try
    // itself (anything but a local socket) and for a bus that is not there at all.
    static bool sessionBusAnswers(int timeoutMs = DefaultTimeoutMs);
    // Points this process, and what it starts, at no session bus: with a silent bus, Qt's
    // own users of it (the accessibility bridge, as the window appears) would otherwise wait
    // on it with no limit of ours. Changes the environment: call it before any thread runs.
    static void forgetSessionBus();
    // The address forgetSessionBus() sets: one that libdbus refuses at once.
    static constexpr const char *NoBusAddress = "kvvelmoria-no-session-bus:";

    // Worker threads still running, abandoned ones included; for tests and diagnostics.
    static int runningWorkers();

private:
    struct Prepared;
    // Starts, on a worker of its own, the connection to the bus and the look-up of the
    // component (with start, a component the bus can start is asked to start).
    std::unique_ptr<Prepared> startFinding(const QString &className, const Target &target, const QString &address,
                                           bool start) const;

    int m_timeoutMs;
    std::unique_ptr<Prepared> m_prepared;
    QString m_busAddress;
    bool m_busSilent = false;
};

} // namespace kv
