// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every text of the panel's behaviour that a user can see, and the names it hands to the
// desktop's notification component.
namespace kv::CoreTexts {

// The title the window has before it has loaded.
inline const QString storedTitle = QStringLiteral("Winamp皮肤社区-Tavik搜集");
// The title once it has loaded.
inline const QString welcomeTitle = QStringLiteral("欢迎来到Winamp皮肤社区-Tavik搜集");
// The title the button configuration loader sets.
inline const QString configTitle = QStringLiteral("欢迎来到Winamp皮肤社区");
// The notice of a button without an address.
inline const QString noLinkNotice = QStringLiteral("未设置链接！");
inline const QString noticeTitle = QStringLiteral("提示");

// The launch announcement: component class, its method and the call's two texts.
inline const QString notifierClass = QStringLiteral("KVNotify.CNotify");
inline const QString notifyMethod = QStringLiteral("Notify");
inline const QString productId = QStringLiteral("kvvelmoria");
inline const QString otherInformation = QStringLiteral("Other information,Not used.");

} // namespace kv::CoreTexts
