// SPDX-License-Identifier: GPL-3.0-or-later
#include "webprofile.h"

#include <QStandardPaths>
#include <QWebEngineProfile>

namespace kv::WebProfile {

namespace {
const QString StorageName = QStringLiteral("kvvelmoria");
} // namespace

QString storageFolder()
{
    // Where the engine puts a profile of this name by default, so that earlier logins stay.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/QtWebEngine/")
        + StorageName;
}

QWebEngineProfile *create(QObject *parent, bool folderUsable)
{
    QWebEngineProfile *profile = nullptr;
    if (folderUsable) {
        profile = new QWebEngineProfile(StorageName, parent);
        // The engine's own choice, made explicit: the single-instance guard locks this folder.
        profile->setPersistentStoragePath(storageFolder());
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    } else {
        profile = new QWebEngineProfile(parent);
    }
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh;q=0.9"));
    return profile;
}

} // namespace kv::WebProfile
