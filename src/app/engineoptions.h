// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayList>

#include <vector>

namespace kv {

// How the browser engine runs in this program. The pane shows plain community pages:
// software compositing in the engine (and in Qt Quick under the view, which the browser pane
// sets) starts the page sooner and keeps the GL driver out of every process (bench/README.md
// has the figures).
// Construct before QApplication and hand it argc() and argv().
//
// Some of these settings travel in the environment. They are set here, before any thread runs,
// and never changed back: glibc leaves changes to the environment undefined while another
// thread may read it. Programs the panel starts get the user's own environment through the
// DesktopLauncher instead; take it before constructing this.
class EngineOptions
{
public:
    EngineOptions(int argc, char *argv[]);
    EngineOptions(const EngineOptions &) = delete;
    EngineOptions &operator=(const EngineOptions &) = delete;

    int &argc() { return m_argc; }
    char **argv() { return m_args.data(); }

private:
    QByteArrayList m_storage;
    std::vector<char *> m_args;
    int m_argc = 0;
};

} // namespace kv
