// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/browserlimits.h"
#include "gui/webpane.h"

#include <QElapsedTimer>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QWebEngineView;

namespace kv {

class BrowserSession;
class DesktopOpenerPort;
class FindBar;
class NavigationGuard;
class PanelSettings;
class SkinUse;
class WebPage;

// The browser pane: the view of the session's page, the browser keys, the zoom (kept in the
// panel's settings) and the find bar. Everything is there once it is made, the engine
// started; the window makes it only once it is itself on screen. Navigations go through the
// navigation guard, so that neither a hung nor a crashed page can hold the pane.
class BrowserPane : public QWidget, public WebPane
{
    Q_OBJECT
public:
    // Addresses and files leave the program only through desktop; a downloaded skin is
    // offered to skins (none: no download is offered as a skin).
    BrowserPane(DesktopOpenerPort &desktop, SkinUse *skins, QWidget *parent = nullptr,
                const BrowserLimits &limits = {});
    ~BrowserPane() override;

    QWidget *widget() override { return this; }
    void navigate(const QString &address) override;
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
    WebPage *page() const;

signals:
    // A navigation failed; the address is the text that was navigated where known.
    void navigationFailed(const QString &address);
    // The page's render process ended abnormally again right after a reload.
    void pageKeepsCrashing();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setZoom(qreal factor);
    void placeFindBar();
    QString addressText(const QUrl &url) const;

    QElapsedTimer m_lastUserInput; // the user's last click or key in the page
    std::unique_ptr<PanelSettings> m_settings;
    qreal m_zoom = 1.0;
    QWebEngineView *m_view = nullptr;
    std::unique_ptr<BrowserSession> m_session;
    NavigationGuard *m_guard = nullptr;
    FindBar *m_findBar = nullptr;
    // Recent navigations: the text asked for and the URL it became, newest last.
    QList<std::pair<QUrl, QString>> m_navigated;
};

} // namespace kv
