// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/downloadrequests.h"
#include "browser/hangwatch.h"
#include "browser/scriptdialogpolicy.h"

namespace kv {

// Every time limit of the browser pane in one place. The defaults are the program's; tests
// of the real engine make them short, the tests of each rule keep the real ones.
struct BrowserLimits
{
    HangWatchLimits hangWatch;
    ScriptDialogLimits scriptDialogs;
    DownloadLimits downloads;
    // A second crash of the page within this time counts as "again soon after".
    qint64 crashAgainWithinMs = 20000;
    // How long the pane's end waits for the engine to write the logins to disk; it takes
    // milliseconds, tens of them on a busy machine.
    qint64 cookieStoreCloseMs = 5000;
};

} // namespace kv
