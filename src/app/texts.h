// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every text of the program's start that a user can see.
namespace kv::AppTexts {

// The one line on stderr when there is no display to open the window on.
inline constexpr const char *noDisplay = "kvvelmoria: 找不到可用的显示器，无法打开窗口 (no display found)\n";

// --use-skin without a file.
inline const QString useSkinUsage = QStringLiteral("用法：kvvelmoria --use-skin 皮肤文件 (usage: kvvelmoria --use-skin FILE)");

// The title of the desktop notification with --use-skin's result.
inline const QString useSkinSummary = QStringLiteral("使用此皮肤");

} // namespace kv::AppTexts
