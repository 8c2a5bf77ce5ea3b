// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/tracemark.h"

class QWidget;

namespace kv {

// Benchmark builds only (KV_STARTUP_TRACE). Marks the window's first paint; the browser
// module marks the engine's and the page's steps itself.
void traceStartup(QWidget *window);

} // namespace kv
