// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loadtrace.h"

class QWidget;

namespace kv {

class BrowserPane;

// Benchmark builds only (KV_STARTUP_TRACE). Marks the window's first paint, the steps of the
// engine's creation, the page's load start, first progress, first frame in the pane, and the
// first loadFinished.
void traceStartup(QWidget *window, BrowserPane *pane);

} // namespace kv
