#include "startuptrace.h"

#include "ui/webpage.h"
#include "ui/webpane.h"

#include <cstdio>
#include <ctime>

namespace kv {

void traceFirstLoad(WebPane *pane)
{
    QObject::connect(pane, &WebPane::engineCreated, pane, [pane] {
        QObject::connect(
            pane->page(), &QWebEnginePage::loadFinished, pane,
            [](bool ok) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::fprintf(stderr, "kvtrace loaded %s %lld\n", ok ? "ok" : "failed",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stderr);
            },
            Qt::SingleShotConnection);
    });
}

} // namespace kv
