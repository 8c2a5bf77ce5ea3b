// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

#include <QString>

#include <array>

namespace kv {

// The panel's behaviour, free of any toolkit: the Qt window forwards its events here. Every
// statement runs under the failure policy of failurepolicy.h.
class PanelController
{
public:
    explicit PanelController(const PanelPorts &ports);

    // The window has been created: title, product page, launch guard.
    void onLoad();
    // The client area changed: the frame takes the full height, the pane the rest.
    void onResize();
    // A picture button was clicked.
    void onLinkClicked(int index);
    // The index of the exit button.
    static constexpr int ExitButton = 10;
    // A navigation failed; only the product page falls back to the local error page.
    void onNavigationFailed(const QString &address);
    // The pane's page keeps crashing: the local error page instead of a blank pane.
    void onPageKeepsCrashing();

    // Per-button addresses read by loadButtonConfig(); nothing else reads them.
    const std::array<QString, 11> &buttonLinks() const { return m_buttonLinks; }

private:
    friend struct PanelControllerTestAccess;
    // Reads config.ini beside the program: a picture and an address per button. Nothing in
    // the program calls it.
    void loadButtonConfig();
    void showErrorPage();

    PanelPorts m_ports;
    std::array<QString, 11> m_buttonLinks;
};

} // namespace kv
