// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace kv {

class BrowserPane;

// Benchmark builds only (KV_STARTUP_TRACE): start-up events on stderr, one line each
// ("kvtrace NAME NS", monotonic clock), which the start-up benchmark turns into phases.
void traceMark(const char *name);

// Marks the window's first paint, the steps of the engine's creation, the page's load start,
// first progress, first frame in the pane, and the first loadFinished.
void traceStartup(QWidget *window, BrowserPane *pane);

} // namespace kv
