// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/webpanefactory.h"

#include "browser/browserpane.h"

#ifdef KV_STARTUP_TRACE
#include "browser/pagetrace.h"
#endif

namespace kv {

WebPane *createWebPane(QWidget *parent, const WebPaneContext &context)
{
    auto *pane = new BrowserPane(context.desktop, context.skins, parent);
    if (context.navigationFailed)
        QObject::connect(pane, &BrowserPane::navigationFailed, pane, context.navigationFailed);
    if (context.pageKeepsCrashing)
        QObject::connect(pane, &BrowserPane::pageKeepsCrashing, pane, context.pageKeepsCrashing);
#ifdef KV_STARTUP_TRACE
    tracePage(pane);
#endif
    return pane;
}

} // namespace kv
