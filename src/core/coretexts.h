// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every text of the panel's behaviour that a user can see.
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

// The browser profile's folder: why logins cannot be kept there, and a cookie store that
// could not be read and was moved aside.
inline const QString profileNoticeTitle = QStringLiteral("登录信息");
inline QString profileNotKept(const QString &folder, const QString &reason)
{
    return QStringLiteral("登录信息将无法保存：%1\n原因：%2").arg(folder, reason);
}
inline const QString profileIsFile = QStringLiteral("这个位置不是文件夹");
inline const QString profileCannotBeMade = QStringLiteral("无法创建这个文件夹");
inline const QString profileReadOnly = QStringLiteral("这个文件夹不可写入");
inline const QString profileDiskFull = QStringLiteral("磁盘空间不足");
inline const QString cookieStoreStuck = QStringLiteral("保存登录信息的文件已损坏，且无法改名移开");
inline QString cookieStoreMoved(const QString &folder, const QString &asideName)
{
    return QStringLiteral("无法读取以前保存的登录信息：%1\n损坏的文件已改名为 %2 并保留，以后的登录将正常保存。")
        .arg(folder, asideName);
}

} // namespace kv::CoreTexts
