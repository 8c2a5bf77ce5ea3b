// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kv {

// An empty a{sv} (hints, options), the only dictionary the program sends.
struct BusEmptyMap
{
    friend bool operator==(const BusEmptyMap &, const BusEmptyMap &) = default;
};

// An object path argument (o); in replies object paths come as strings.
struct BusObjectPath
{
    std::string path;
    friend bool operator==(const BusObjectPath &, const BusObjectPath &) = default;
};

// A reply's a{sv} by its text entries (strings and object paths); the others are left out.
using BusTextMap = std::map<std::string, std::string>;

// One argument or reply value: the few types the program's calls need. A string list is as
// (and, in replies, ao); a variant in a reply is its value; aa{sv} is a list of BusTextMap.
using BusValue = std::variant<std::string, bool, std::int32_t, std::uint32_t, std::vector<std::string>, BusEmptyMap,
                              std::int64_t, BusObjectPath, std::vector<BusObjectPath>, BusTextMap,
                              std::vector<BusTextMap>>;

struct BusMessage
{
    std::string service;
    std::string path;
    std::string interface;
    std::string method;
    std::vector<BusValue> arguments;
};

struct BusReply
{
    enum class Outcome {
        Answered,   // a method return, its values in values
        Error,      // an error reply (errorName), or a failure that is an answer of its own
        NoBus,      // no bus to connect to: nothing was sent
        Silent,     // the bus did not let us in within the deadline: nothing was sent
        Unanswered, // the call went out and no answer came in time: it may still be carried out
    };
    Outcome outcome = Outcome::NoBus;
    std::vector<BusValue> values;
    std::string errorName;

    bool answered() const { return outcome == Outcome::Answered; }
    // The first value when it is a string / a boolean / an unsigned number.
    std::optional<std::string> firstString() const;
    std::optional<bool> firstBool() const;
    std::optional<std::uint32_t> firstUInt32() const;
    std::optional<std::int64_t> firstInt64() const;
    // The first value when it is a string list (as, ao) / an a{sv} / an aa{sv}.
    std::optional<std::vector<std::string>> firstStrings() const;
    std::optional<BusTextMap> firstTextMap() const;
    std::optional<std::vector<BusTextMap>> firstTextMaps() const;
};

// A private connection to a bus, opened and greeted by hand: libdbus's own helpers for this
// (dbus_bus_get_private, dbus_bus_register) hold a process-wide lock for as long as a bus
// keeps silent, which would stall every other use of the bus in the process, Qt's included.
// Every call blocks: use it on a worker (BoundedWork). Closed when the last reference goes.
class BusLink
{
public:
    enum class Opened { Ok, NoBus, NoAnswer, Refused };

    // Connects and says Hello within the deadline; null with *outcome when that failed.
    static std::shared_ptr<BusLink> open(const std::string &address, const QDeadlineTimer &deadline, Opened *outcome);
    ~BusLink();
    BusLink(const BusLink &) = delete;
    BusLink &operator=(const BusLink &) = delete;

    BusReply call(const BusMessage &message, int timeoutMs);
    // Sends without waiting for any reply; true once it went out.
    bool send(const BusMessage &message);

private:
    struct Connection;
    explicit BusLink(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_connection;
};

// One piece of work that asks the bus several things (handing a skin to the players): once
// the bus has let one of its calls run out of time, the rest of that work on this thread does
// not wait for the bus again. The next piece of work asks afresh. Nested ones are one.
class BusErrand
{
public:
    BusErrand();
    ~BusErrand();
    BusErrand(const BusErrand &) = delete;
    BusErrand &operator=(const BusErrand &) = delete;
};

// The session bus, asked afresh on each use: every call opens its own connection and holds
// the caller no longer than its deadline, whatever the bus does (a stopped daemon, a bus that
// answers late). A call that ran out of time gives up for itself alone; the next one tries
// again within its own deadline.
namespace SessionBus {

constexpr int DefaultTimeoutMs = 3000;

// The session bus as libdbus would find it: $DBUS_SESSION_BUS_ADDRESS, then the runtime
// folder's socket, then libdbus's own autolaunch.
QString address();
// The socket of an address's first entry when that is a local one ("unix:path=" or
// "unix:abstract="; an abstract name starts with the NUL byte); empty otherwise.
QByteArray localSocketOf(const QString &address);
// Whether the session bus answers at all: it takes a connection and answers the first line
// of the greeting within the time limit. Runs on the calling thread alone and starts no
// thread. True for an address it cannot try itself (anything but a local socket) and for a
// bus that is not there at all.
bool answers(int timeoutMs = DefaultTimeoutMs);

// One call on a connection of its own: connect, greet, call, all within timeoutMs. An empty
// busAddress is address() of the moment.
BusReply call(const BusMessage &message, int timeoutMs = DefaultTimeoutMs, const QString &busAddress = {});

// Questions to the bus itself. Nothing when it did not answer.
std::optional<bool> nameHasOwner(const QString &name, int timeoutMs = DefaultTimeoutMs);
// The process id of the connection that owns name.
std::optional<std::uint32_t> ownerProcess(const QString &name, int timeoutMs = DefaultTimeoutMs);

// A desktop notification (org.freedesktop.Notifications), best effort.
BusReply notify(const QString &appName, const QString &icon, const QString &summary, const QString &body,
                int timeoutMs = DefaultTimeoutMs);

// libdbus takes texts as NUL-terminated UTF-8; an embedded NUL would cut them short.
std::string toWire(const QString &text);

} // namespace SessionBus

} // namespace kv
