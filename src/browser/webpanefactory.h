// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/webpane.h"

namespace kv {

// Makes the browser pane with its engine started, reporting to the context's callbacks. The
// module's entry point calls it; a program or test that links the pane directly can too.
WebPane *createWebPane(QWidget *parent, const WebPaneContext &context);

} // namespace kv
