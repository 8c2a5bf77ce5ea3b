#pragma once

#include "iautomation.h"

#include <QString>

#include <optional>

namespace kv {

// Automation objects on the D-Bus session bus. A ProgID "A.B" names the bus name "A.B",
// the object "/A/B" and the interface "A.B". An object counts as creatable when its name is
// owned or activatable; the bus starts an activatable component on the first call.
//
// Every wait on the bus is bounded by the time-out: the launch announcement runs before the
// window appears, and D-Bus's own default would keep the window away for 25 s.
class DBusAutomation : public IAutomation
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

    // Nothing when the ProgID cannot name a bus name, object path and interface alike.
    static std::optional<Target> targetOf(const QString &progId);

    std::unique_ptr<IAutomationObject> createObject(const QString &progId) override;

private:
    int m_timeoutMs;
    QString m_busAddress;
};

} // namespace kv
