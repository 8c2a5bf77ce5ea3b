// SPDX-License-Identifier: GPL-3.0-or-later
#include "startuptrace.h"

#include "gui/browser/browserpane.h"
#include "gui/browser/webpage.h"

#include <QApplication>
#include <QEvent>
#include <QWebEngineView>

#include <memory>

namespace kv {

namespace {

// Sees the events that mark the phases, without hooks in the program's own code.
class StartupWatcher : public QObject
{
public:
    StartupWatcher(QWidget *window, BrowserPane *pane)
        : QObject(pane)
        , m_window(window)
        , m_pane(pane)
    {
        window->installEventFilter(this);
        pane->installEventFilter(this);
    }

    void watchFrames()
    {
        m_answered = true;
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            traceMark("paint");
        } else if (watched == m_pane && event->type() == QEvent::ChildAdded && m_painted && m_children < 4) {
            // createEngine() adds, in this order: the profile (as its constructor begins),
            // the download manager (the profile is ready), the view (the page is ready)
            // and the find bar (the view is ready).
            static const char *const steps[] = {"profile-begin", "profile-ready", "page-ready", "view-ready"};
            traceMark(steps[m_children++]);
        } else if (m_answered && !m_framed && event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && m_pane->view() && m_pane->view()->isAncestorOf(widget)) {
                m_framed = true;
                traceMark("frame");
                qApp->removeEventFilter(this);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    BrowserPane *m_pane;
    bool m_painted = false;
    int m_children = 0;
    bool m_answered = false;
    bool m_framed = false;
};

} // namespace

void traceStartup(QWidget *window, BrowserPane *pane)
{
    auto *watcher = new StartupWatcher(window, pane);
    QObject::connect(pane, &BrowserPane::engineCreated, pane, [pane, watcher] {
        traceMark("engine");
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
    });
}

} // namespace kv
