// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engineoptions.h"

#include <QtGlobal>

#include <algorithm>

namespace kv {

namespace {
const QByteArrayList EngineSwitches = {
    QByteArrayLiteral("--disable-gpu"),
    // No zygote for helpers without a sandbox: the pane starts none (the network runs in the
    // browser process), and the idle zygote held about 50 MiB RSS. Renderers keep their
    // sandboxed zygote; an unsandboxed helper, if one is ever needed, is started directly.
    QByteArrayLiteral("--no-unsandboxed-zygote"),
    // V8 calls its built-in functions where they lie in the library instead of copying them
    // next to the page's compiled code in each renderer: 2 MiB less per renderer.
    QByteArrayLiteral("--js-flags=--no-short-builtin-calls"),
};
constexpr char FlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char EngineArgsMarker[] = "--webEngineArgs";
// The X and Wayland platforms' GL integrations: "none" keeps them, and the driver, unloaded.
constexpr const char *GlIntegrationVariables[] = {"QT_XCB_GL_INTEGRATION", "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"};
} // namespace

EngineOptions::EngineOptions(int argc, char *argv[])
    : m_args(argv, argv + argc)
{
    // Nothing in this process draws with GL, yet the platform loads its GL integration, and
    // with it the GL driver, while QApplication starts: on X about 90 ms and 35 MiB PSS.
    // A user's own choice stands.
    for (const char *variable : GlIntegrationVariables) {
        if (!qEnvironmentVariableIsSet(variable))
            qputenv(variable, QByteArrayLiteral("none"));
    }

    // The engine takes its switches from QTWEBENGINE_CHROMIUM_FLAGS when that is set, and
    // otherwise from the arguments after --webEngineArgs. Ours go first, so a user's own win.
    if (qEnvironmentVariableIsSet(FlagsVariable)) {
        qputenv(FlagsVariable, EngineSwitches.join(' ') + ' ' + qgetenv(FlagsVariable));
    } else {
        m_storage = EngineSwitches;
        m_storage.prepend(QByteArray(EngineArgsMarker));
        auto at = std::find_if(m_args.begin(), m_args.end(),
                               [](const char *a) { return qstrcmp(a, EngineArgsMarker) == 0; });
        if (at == m_args.end())
            at = m_args.insert(at, m_storage[0].data());
        std::vector<char *> ours;
        for (qsizetype i = 1; i < m_storage.size(); ++i)
            ours.push_back(m_storage[i].data());
        m_args.insert(at + 1, ours.begin(), ours.end());
    }
    m_argc = static_cast<int>(m_args.size());
    m_args.push_back(nullptr);
}

} // namespace kv
