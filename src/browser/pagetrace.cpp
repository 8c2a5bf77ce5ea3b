// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/pagetrace.h"

#include "browser/browserpane.h"
#include "core/tracemark.h"
#include "browser/webpage.h"

#include <QApplication>
#include <QEvent>
#include <QWebEngineView>

#include <memory>

namespace kv {

namespace {

// Sees the pane's first frame once the page has answered, without hooks in the pane's own code.
// The phases of the pane's making are marked as it is made.
class PageWatcher : public QObject
{
public:
    explicit PageWatcher(BrowserPane *pane)
        : QObject(pane)
        , m_pane(pane)
    {
    }

    void watchFrames() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_framed && event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && m_pane->view()->isAncestorOf(widget)) {
                m_framed = true;
                traceMark("frame");
                qApp->removeEventFilter(this);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    BrowserPane *m_pane;
    bool m_framed = false;
};

} // namespace

void tracePage(BrowserPane *pane)
{
    auto *watcher = new PageWatcher(pane);
    QWebEnginePage *page = pane->page();
    QObject::connect(page, &QWebEnginePage::loadStarted, pane, [] { traceMark("load-started"); },
                     Qt::SingleShotConnection);
    auto progressed = std::make_shared<bool>(false);
    QObject::connect(page, &QWebEnginePage::loadProgress, pane, [progressed, watcher](int percent) {
        // The engine reports a first step as the request starts; the next comes with the
        // answer. The pane's next paint after it shows the page's first frame.
        if (!*progressed && percent > 10) {
            *progressed = true;
            traceMark("response");
            watcher->watchFrames();
        }
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, pane, &printLoadTrace, Qt::SingleShotConnection);
}

} // namespace kv
