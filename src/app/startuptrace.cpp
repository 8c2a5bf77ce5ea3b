#include "startuptrace.h"

#include "loadtrace.h"
#include "ui/webpage.h"
#include "ui/webpane.h"

namespace kv {

void traceFirstLoad(WebPane *pane)
{
    QObject::connect(pane, &WebPane::engineCreated, pane, [pane] {
        QObject::connect(
            pane->page(), &QWebEnginePage::loadFinished, pane, &printLoadTrace, Qt::SingleShotConnection);
    });
}

} // namespace kv
