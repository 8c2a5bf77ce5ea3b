// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/webpane.h"

namespace kv::BrowserModuleLoader {

// The module's file: modules/kvvelmoria-browser.so in the folder of the program's real
// executable, where the installation puts it (beside the error page).
QString path();

// Loads the browser module and makes the pane through it; null, with the reason on stderr,
// when the module is missing, damaged or built for another version of the program.
WebPane *createPane(QWidget *parent, const WebPaneContext &context);

} // namespace kv::BrowserModuleLoader
