// SPDX-License-Identifier: GPL-3.0-or-later
// kvnotify: the reference notification component KVNotify.CNotify on the session bus.
// The panel waits for its answer before its window appears, and the bus often has to start
// it first: plain libdbus and a poll loop, so that it owns its name a few milliseconds after
// exec.
#include "commandline.h"
#include "launchlog.h"
#include "notifier.h"
#include "utf8.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *ServiceName = "KVNotify.CNotify";

using Clock = std::chrono::steady_clock;

int fail(const std::string &text)
{
    std::fprintf(stderr, "kvnotify: %s\n", text.c_str());
    return 1;
}

// $KVNOTIFY_OPTIONS holds options in command-line syntax. It reaches instances that the bus
// starts, whose command line is fixed by the activation file.
std::vector<std::string> argumentsWithEnvironment(int argc, char *argv[])
{
    std::vector<std::string> arguments{Utf8::sanitized(argc > 0 ? argv[0] : "kvnotify")};
    const char *fromEnvironment = std::getenv("KVNOTIFY_OPTIONS");
    for (std::string &word : CommandLine::splitCommand(Utf8::sanitized(fromEnvironment ? fromEnvironment : "")))
        arguments.push_back(std::move(word));
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8::sanitized(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    const CommandLine::Result command = CommandLine::parse(argumentsWithEnvironment(argc, argv));
    switch (command.outcome) {
    case CommandLine::Outcome::Error:
        return fail(command.text);
    case CommandLine::Outcome::Help:
        std::fputs(command.text.c_str(), stdout);
        return 0;
    case CommandLine::Outcome::Run:
        break;
    }
    const Options &options = command.options;

    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (!bus)
        return fail("no session bus");
    // Losing the bus ends the loop below with status 0, as the idle time-out does.
    dbus_connection_set_exit_on_disconnect(bus, false);

    const auto idleTime = std::chrono::seconds(options.idleSeconds);
    Clock::time_point idleEnd = Clock::now() + idleTime;
    Notifier notifier(LaunchLog(LaunchLog::defaultPath()),
                      options.fail   ? Notifier::Mode::Fail
                      : options.hang ? Notifier::Mode::Hang
                                     : Notifier::Mode::Answer,
                      options.reply, !options.noNotify, [&] { idleEnd = Clock::now() + idleTime; });
    // The object is in place before the name is taken, so no call can arrive too early.
    if (!notifier.registerOn(bus))
        return fail("cannot register /KVNotify/CNotify");
    const int owned = dbus_bus_request_name(bus, ServiceName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && owned != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
        const std::string reason = dbus_error_is_set(&error) ? error.message : "";
        dbus_error_free(&error);
        return fail(std::string("cannot own ") + ServiceName + ": " + reason);
    }

    // One message at a time; false once the bus is gone.
    for (;;) {
        int timeoutMs = -1;
        if (options.idleSeconds > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(idleEnd - Clock::now()).count();
            if (left <= 0)
                break;
            timeoutMs = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        if (!dbus_connection_read_write_dispatch(bus, timeoutMs))
            break;
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return 0;
}
