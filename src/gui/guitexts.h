// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every text of the window that a user can see, besides the behaviour's own (core/coretexts.h)
// and the browser pane's (browser/browsertexts.h).
namespace kv::GuiTexts {

// The picture buttons' tooltips, by button index.
inline const QString moreEmoticonsTip = QStringLiteral("更多QQ表情");
inline const QString forumTip = QStringLiteral("进入论坛");
// Followed by the site's address.
inline const QString homePageTip = QStringLiteral("访问Kelvore主页：");
inline const QString avatarsTip = QStringLiteral("个性头像图片目录");
inline const QString sayingsTip = QStringLiteral("妙文妙语目录");
inline const QString mmsPicturesTip = QStringLiteral("QQ彩信图片目录");
inline const QString exitTip = QStringLiteral("退出");

// The words on the pictures, which screen readers speak as the buttons' names.
inline const QString moreSkinsLabel = QStringLiteral("更多皮肤");
inline const QString forumLabel = QStringLiteral("进入论坛");
inline const QString homePageLabel = QStringLiteral("Kelvore主页");
inline const QString avatarsLabel = QStringLiteral("个性头像");
inline const QString sayingsLabel = QStringLiteral("妙文妙语");
inline const QString mmsPicturesLabel = QStringLiteral("QQ彩信");
inline const QString exitLabel = QStringLiteral("退出系统");

// In the pane's place when the browser module cannot be loaded (a broken installation).
inline const QString browserMissing = QStringLiteral("网页浏览组件无法加载，网页不能显示。请重新安装 kvvelmoria。");

} // namespace kv::GuiTexts
