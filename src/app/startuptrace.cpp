// SPDX-License-Identifier: GPL-3.0-or-later
#include "startuptrace.h"

#include "gui/browser/browserpane.h"
#include "gui/browser/webpage.h"
#include "loadtrace.h"

namespace kv {

void traceFirstLoad(BrowserPane *pane)
{
    QObject::connect(pane, &BrowserPane::engineCreated, pane, [pane] {
        QObject::connect(
            pane->page(), &QWebEnginePage::loadFinished, pane, &printLoadTrace, Qt::SingleShotConnection);
    });
}

} // namespace kv
