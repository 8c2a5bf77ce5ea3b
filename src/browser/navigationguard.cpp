// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/navigationguard.h"

#include "system/ownprocess.h"
#include "browser/webpage.h"

#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

#include <algorithm>

namespace kv {

NavigationGuard::NavigationGuard(WebPage *page, const BrowserLimits &limits, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_crashAgainWithinMs(limits.crashAgainWithinMs)
    , m_hangWatch(limits.hangWatch)
    , m_timer(new QTimer(this))
{
    m_clock.start();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NavigationGuard::step);
    connect(page, &QWebEnginePage::loadingChanged, this, &NavigationGuard::onLoadingChanged);
    connect(page, &QWebEnginePage::urlChanged, this, [this] {
        m_hangWatch.documentChanged();
        schedule();
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &NavigationGuard::onRenderProcessTerminated);
}

void NavigationGuard::ask(std::function<void()> navigation)
{
    m_asked = std::move(navigation);
    ++m_askCount;
    // Without a render process there is nothing that could hold the navigation.
    if (m_page->renderProcessPid() > 0)
        m_hangWatch.navigationAsked(m_clock.elapsed());
    m_asked();
    schedule();
}

void NavigationGuard::schedule()
{
    const qint64 at = m_hangWatch.nextStepAt();
    if (at < 0)
        m_timer->stop();
    else
        m_timer->start(static_cast<int>(std::max<qint64>(0, at - m_clock.elapsed())));
}

void NavigationGuard::step()
{
    // The navigation itself asked whether the page may be left; until the user answers, its
    // process waits for the answer and is not hung.
    if (m_page->isAskingToLeave())
        m_hangWatch.probeAnswered(m_hangWatch.probeId(), m_clock.elapsed());
    switch (m_hangWatch.step(m_clock.elapsed())) {
    case HangWatch::Step::Wait:
        break;
    case HangWatch::Step::Probe:
        // In a world of its own, so that the page cannot answer for its process, or stop it.
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                              [this, probe = m_hangWatch.probeId()](const QVariant &) {
                                  m_hangWatch.probeAnswered(probe, m_clock.elapsed());
                                  schedule();
                              });
        break;
    case HangWatch::Step::EndProcess:
        endHungProcess();
        break;
    }
    schedule();
}

void NavigationGuard::endHungProcess()
{
    const qint64 pid = m_page->renderProcessPid();
    if (!OwnProcess::kill(pid)) {
        qWarning("kvvelmoria: the page does not answer, and its process %lld could not be ended",
                 static_cast<long long>(pid));
        m_hangWatch.endFailed();
        return;
    }
    m_quietUntilStarted = true;
}

void NavigationGuard::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    if (m_hangWatch.processEnded()) {
        // Ended here because it hung: what the user asked for goes ahead in a fresh process.
        // Not from inside the engine's own notification, and not if the user has asked for
        // something else meanwhile, which is under way already.
        QTimer::singleShot(0, this, [this, asked = m_askCount] {
            if (asked == m_askCount && m_asked)
                m_asked();
        });
        return;
    }
    schedule();
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    const bool again = m_lastCrash.isValid() && m_lastCrash.elapsed() < m_crashAgainWithinMs;
    m_lastCrash.start();
    if (again) {
        emit pageKeepsCrashing();
        return;
    }
    // Not from inside the engine's own notification.
    QTimer::singleShot(0, m_page, [page = m_page] { page->triggerAction(QWebEnginePage::Reload); });
}

void NavigationGuard::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_hangWatch.loadStarted(info.url());
        m_quietUntilStarted = false;
        return;
    }
    m_hangWatch.loadEnded(info.url());
    schedule();
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && !m_quietUntilStarted)
        emit loadFailed(info.url());
}

} // namespace kv
