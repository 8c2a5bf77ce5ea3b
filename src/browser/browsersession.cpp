// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/browsersession.h"

#include "core/profilecheck.h"
#include "core/coretexts.h"
#include "browser/downloaddialogs.h"
#include "browser/downloadmanager.h"
#include "browser/profilefolder.h"
#include "browser/webpage.h"
#include "browser/webprofile.h"

#ifdef KV_STARTUP_TRACE
#include "core/tracemark.h"
#endif

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QWebEngineProfile>

namespace kv {

namespace {

void showProfileNotice(QWidget *window, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, CoreTexts::profileNoticeTitle, text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("profileNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace

BrowserSession::BrowserSession(QWidget *window, DesktopOpenerPort &desktop, SkinUse *skins, const PaneState &pane,
                               const BrowserLimits &limits, QObject *parent)
    : QObject(parent)
    , m_cookieStoreCloseMs(limits.cookieStoreCloseMs)
{
#ifdef KV_STARTUP_TRACE
    traceMark("profile-begin");
#endif
    // Checked before the engine opens anything there; the user hears of a problem once, in a
    // notice that keeps nothing waiting.
    ProfileFolder folder;
    const ProfileCheck::Result check =
        ProfileCheck::run(ProfileCheck::storageFolder(), folder, QDateTime::currentDateTime());
    m_profile = WebProfile::create(this, check.folderUsable);
    if (!check.notice.isEmpty())
        showProfileNotice(window, check.notice);
#ifdef KV_STARTUP_TRACE
    traceMark("profile-ready");
#endif
    auto dialogs = std::make_unique<DownloadDialogs>(window, desktop, pane.zoom);
    m_downloads = new DownloadManager(m_profile, std::move(dialogs), skins, pane.lastUserInput, limits.downloads, this);
    m_page = new WebPage(m_profile, desktop, limits.scriptDialogs);
#ifdef KV_STARTUP_TRACE
    traceMark("page-ready");
#endif
}

BrowserSession::~BrowserSession()
{
    // The page must go before its profile, or the engine complains and may crash on exit.
    delete m_page;
    delete m_downloads;
    // Waited for here, while the engine still runs: its own end, as the program ends, may come
    // before the write, and a program that abandons its skin work ends without the engine's.
    WebProfile::destroy(m_profile, QDeadlineTimer(m_cookieStoreCloseMs));
}

} // namespace kv
