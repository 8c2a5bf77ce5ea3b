// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/browserlimits.h"
#include "browser/hangwatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QWebEnginePage>

#include <functional>

class QTimer;
class QWebEngineLoadingInfo;

namespace kv {

class WebPage;

// Keeps the page's navigations going. When the page's render process dies, what it showed is
// loaded again; when that dies again soon after, it says so (pageKeepsCrashing) instead of
// staying blank. A navigation the user asks for always wins: when the page's render process
// no longer answers (a script that never ends), it ends that process and carries the
// navigation out in a fresh one; that is no crash, and the failure of the navigation it cut
// short is not reported.
class NavigationGuard : public QObject
{
    Q_OBJECT
public:
    NavigationGuard(WebPage *page, const BrowserLimits &limits, QObject *parent = nullptr);

    // Carries out a navigation the user asked for, watching that the page lets it through.
    void ask(std::function<void()> navigation);

signals:
    // A load of the page failed.
    void loadFailed(const QUrl &url);
    // The page's render process ended abnormally again right after a reload.
    void pageKeepsCrashing();

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void step();
    void schedule();
    void endHungProcess();

    WebPage *m_page;
    qint64 m_crashAgainWithinMs;
    HangWatch m_hangWatch;
    QElapsedTimer m_clock; // the hang watch's
    QTimer *m_timer;
    QElapsedTimer m_lastCrash;
    std::function<void()> m_asked; // the newest navigation the user asked for
    quint64 m_askCount = 0;
    // After a hung process is ended, its unfinished navigation fails: no failure of the page's
    // until the navigation asked for has started again.
    bool m_quietUntilStarted = false;
};

} // namespace kv
