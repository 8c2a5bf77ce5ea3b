// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayList>

#include <optional>
#include <vector>

namespace kv {

// How the browser engine runs in this program. The pane shows plain community pages:
// software compositing, in the engine and in Qt Quick under the view, starts the page sooner
// and keeps the GL driver out of every process (bench/README.md has the figures).
// Construct before QApplication and hand it argc() and argv().
//
// Some of these settings travel in the environment, which programs started later (xdg-open,
// the user's browser or file manager) would inherit. Each goes back to the user's own value
// as soon as it has been read: call platformStarted() once QApplication exists, and
// engineStarted() once the engine has been created.
class EngineOptions
{
public:
    EngineOptions(int argc, char *argv[]);
    EngineOptions(const EngineOptions &) = delete;
    EngineOptions &operator=(const EngineOptions &) = delete;

    void platformStarted();
    void engineStarted();

    int &argc() { return m_argc; }
    char **argv() { return m_args.data(); }

private:
    QByteArrayList m_storage;
    std::vector<char *> m_args;
    int m_argc = 0;
    std::vector<const char *> m_setGlIntegration;
    std::optional<QByteArray> m_userEngineFlags; // set while the variable holds ours too
};

} // namespace kv
