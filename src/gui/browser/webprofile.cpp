// SPDX-License-Identifier: GPL-3.0-or-later
#include "webprofile.h"

#include <QStandardPaths>
#include <QWebEngineProfile>

namespace kv::WebProfile {

QWebEngineProfile *create(QObject *parent)
{
    auto *profile = new QWebEngineProfile(QStringLiteral("kvvelmoria"), parent);
    // The engine's own choice, made explicit: the single-instance guard locks this folder.
    profile->setPersistentStoragePath(storageFolder());
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh;q=0.9"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}

QString storageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/QtWebEngine/kvvelmoria");
}

} // namespace kv::WebProfile
