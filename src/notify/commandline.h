// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the options ask of the component.
struct Options
{
    bool fail = false;
    bool hang = false;
    bool noNotify = false;
    std::optional<std::string> reply;
    int idleSeconds = 60;
};

// kvnotify's options, read the way Qt's QCommandLineParser reads them (long options with
// "--", compacted short ones with "-", values after a space or "=", the last value of an
// option wins, "--" ends the options, other words are ignored), so that what was accepted,
// and the texts of what was not, stay as they have always been.
class CommandLine
{
public:
    enum class Outcome { Run, Help, Error };
    struct Result
    {
        Outcome outcome = Outcome::Run;
        Options options;
        // The help (Help) or what is wrong (Error).
        std::string text;
    };

    // arguments[0] is the program as it was started.
    static Result parse(const std::vector<std::string> &arguments);

    // Splits a command line into words: white space separates them, double quotes group,
    // three double quotes in a row stand for one; backslashes are ordinary characters.
    // Empty words are dropped.
    static std::vector<std::string> splitCommand(std::string_view command);
};
