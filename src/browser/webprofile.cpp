// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/webprofile.h"

#include "core/profilecheck.h"
#include "system/openfiles.h"

#include <QWebEngineProfile>

namespace kv::WebProfile {

namespace {
// The last part of ProfileCheck::storageFolder(), where the engine puts a profile of this name.
const QString StorageName = QStringLiteral("kvvelmoria");
} // namespace

QWebEngineProfile *create(QObject *parent, bool folderUsable)
{
    QWebEngineProfile *profile = nullptr;
    if (folderUsable) {
        profile = new QWebEngineProfile(StorageName, parent);
        // The engine's own choice, made explicit: the single-instance guard locks this folder.
        profile->setPersistentStoragePath(ProfileCheck::storageFolder());
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    } else {
        profile = new QWebEngineProfile(parent);
    }
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh;q=0.9"));
    return profile;
}

void destroy(QWebEngineProfile *profile, const QDeadlineTimer &deadline)
{
    const QString store = profile->isOffTheRecord()
        ? QString()
        : profile->persistentStoragePath() + QLatin1Char('/') + ProfileCheck::CookieStore;
    delete profile;
    if (!store.isEmpty() && !OpenFiles::waitUntilReleased(store, deadline))
        qWarning("kvvelmoria: the browser engine did not close its cookie store in time; "
                 "the latest logins may not be kept");
}

} // namespace kv::WebProfile
