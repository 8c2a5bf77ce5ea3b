// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/browserlimits.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWebEngineProfile;
class QWidget;

namespace kv {

class DesktopOpenerPort;
class DownloadManager;
class SkinUse;
class WebPage;

// What the browser pane browses with: the profile (its folder checked first, the user told
// once when logins cannot be kept there), the downloads of that profile and the one page. All
// of it exists once this is made, and goes with it, the page before its profile; the session
// is gone once the engine has written the profile's logins to disk.
class BrowserSession : public QObject
{
    Q_OBJECT
public:
    // What the pane tells the session: the zoom a skin's preview is shown at, and when the
    // user last clicked or typed in the page (QElapsedTimer::msecsSinceReference(), negative
    // for never).
    struct PaneState
    {
        std::function<qreal()> zoom;
        std::function<qint64()> lastUserInput;
    };

    // Notices and questions open over window. Addresses and files leave the program only
    // through desktop; a downloaded skin goes to skins (none: no download is a skin).
    BrowserSession(QWidget *window, DesktopOpenerPort &desktop, SkinUse *skins, const PaneState &pane,
                   const BrowserLimits &limits = {}, QObject *parent = nullptr);
    ~BrowserSession() override;

    QWebEngineProfile *profile() const { return m_profile; }
    WebPage *page() const { return m_page; }
    DownloadManager *downloads() const { return m_downloads; }

private:
    QWebEngineProfile *m_profile = nullptr;
    DownloadManager *m_downloads = nullptr;
    WebPage *m_page = nullptr;
    qint64 m_cookieStoreCloseMs = 0;
};

} // namespace kv
