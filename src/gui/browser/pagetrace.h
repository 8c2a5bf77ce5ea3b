// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kv {

class BrowserPane;

// Benchmark builds only (KV_STARTUP_TRACE). Marks the steps of the engine's creation in a pane
// that is about to create it, the page's load start, first progress, first frame in the pane
// and the first loadFinished.
void tracePage(BrowserPane *pane);

} // namespace kv
