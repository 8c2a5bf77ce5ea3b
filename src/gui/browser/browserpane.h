// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"
#include "browserlimits.h"
#include "hangwatch.h"
#include "webpane.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWebEnginePage>
#include <QUrl>
#include <QWidget>

#include <memory>

#include <functional>

class QTimer;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace kv {

class DownloadManager;
class FindBar;
class PanelSettings;
class SkinUse;
class WebPage;

// The browser pane. The engine behind it is created on demand (createEngine()), so that the
// window can appear before the browser engine has started; a navigation asked for before
// then is sent as soon as the engine exists.
//
// The only local file it ever shows is one the program asked for (the error page), and only
// as a regular file. When the page's render process dies, the pane reloads what it showed;
// when that dies again soon after, it says so (pageKeepsCrashing) instead of staying blank.
// A navigation the user asks for always wins: when the page's render process no longer
// answers (a script that never ends), the pane ends that process and carries the navigation
// out in a fresh one; that is no crash.
class BrowserPane : public QWidget, public WebPane
{
    Q_OBJECT
public:
    // Addresses and files leave the program only through desktop.
    explicit BrowserPane(DesktopOpenerPort &desktop, QWidget *parent = nullptr, const BrowserLimits &limits = {});
    ~BrowserPane() override;

    QWidget *widget() override { return this; }
    void navigate(const QString &address) override;

    // What uses a downloaded skin; none (the default): no download is offered as a skin.
    // Takes effect when the engine is created.
    void setSkinUse(SkinUse *skins) { m_skins = skins; }
    void createEngine();

    void reload() override;
    void back() override;
    void forward() override;
    void zoomIn() override;
    void zoomOut() override;
    void resetZoom() override;
    void openFindBar() override;
    void offerFile(const QString &path) override;
    FindBar *findBar() const { return m_findBar; }
    QWebEngineView *view() const { return m_view; }
    WebPage *page() const { return m_page; }

signals:
    // A navigation failed; the address is the text that was navigated where known.
    void navigationFailed(const QString &address);
    void engineCreated();
    // The page's render process ended abnormally again right after a reload.
    void pageKeepsCrashing();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load(const QString &address);
    void showNotice();
    void showProfileNotice(const QString &text);
    void setZoom(qreal factor);
    void placeFindBar();
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    // Carries out a navigation the user asked for, watching that the page lets it through.
    void ask(std::function<void()> navigation);
    void stepHangWatch();
    void scheduleHangWatch();
    void endHungProcess();
    QString addressText(const QUrl &url) const;

    DesktopOpenerPort &m_desktop;
    BrowserLimits m_limits;
    SkinUse *m_skins = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    WebPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    DownloadManager *m_downloads = nullptr;
    QString m_pending; // asked for before the engine existed; empty when nothing is
    // Recent navigations: the text asked for and the URL it became, newest last.
    QList<std::pair<QUrl, QString>> m_navigated;
    FindBar *m_findBar = nullptr;
    std::unique_ptr<PanelSettings> m_settings; // read with the engine, which alone uses them
    qreal m_zoom = 1.0;
    QElapsedTimer m_lastCrash;
    QElapsedTimer m_lastUserInput; // the user's last click or key in the page
    HangWatch m_hangWatch;
    QElapsedTimer m_clock; // the hang watch's
    QTimer *m_hangTimer = nullptr;
    std::function<void()> m_asked; // the newest navigation the user asked for
    quint64 m_askCount = 0;
    // After a hung process is ended, its unfinished navigation fails: no failure of the page's
    // until the navigation asked for has started again.
    bool m_quietUntilStarted = false;
};

} // namespace kv
