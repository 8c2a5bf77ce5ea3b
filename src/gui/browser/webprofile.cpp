// SPDX-License-Identifier: GPL-3.0-or-later
#include "webprofile.h"

#include <QWebEngineProfile>

namespace kv::WebProfile {

QWebEngineProfile *create(QObject *parent)
{
    auto *profile = new QWebEngineProfile(QStringLiteral("kvvelmoria"), parent);
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh;q=0.9"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}

} // namespace kv::WebProfile
