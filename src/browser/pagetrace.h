// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kv {

class BrowserPane;

// Benchmark builds only (KV_STARTUP_TRACE). Marks, in a pane just made (the steps of its
// making are marked as it is made), the page's load start, first progress, first frame in the pane
// and the first loadFinished.
void tracePage(BrowserPane *pane);

} // namespace kv
