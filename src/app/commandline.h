// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineParser>

#include <optional>

namespace kv {

// The program's own command line, read before anything else starts, so that it is answered
// without a display and without announcing a launch: --help and --version print their text
// and end the program with status 0; --use-skin FILE asks for the skin hand-off instead of
// the window; an option it does not know ends it with a message and
// status 2. Qt's standard options (-platform and the like) and the engine's arguments after
// --webEngineArgs pass through to them.
class CommandLine
{
public:
    CommandLine(int argc, char *argv[]);

    // The status to end the program with at once, or nothing when the program is to run.
    std::optional<int> answer() const;
    // The file given with --use-skin: the program hands it to the players instead of opening
    // the window.
    std::optional<QString> skinFile() const;

private:
    // An option listed by --help.
    void addListed(const QCommandLineOption &option);
    QString helpText() const;

    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_useSkin;
    QList<QCommandLineOption> m_listed;
    bool m_parsed = false;
};

} // namespace kv
