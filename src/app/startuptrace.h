// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kv {

class BrowserPane;

// Benchmark builds only (KV_STARTUP_TRACE): prints on stderr when the first page has loaded,
// on the monotonic clock the start-up benchmark reads.
void traceFirstLoad(BrowserPane *pane);

} // namespace kv
