#pragma once

#include <QString>

// Every text of the window that a user can see, besides the behaviour's own (core/texts.h)
// and the browser pane's (browser/texts.h).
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

} // namespace kv::GuiTexts
