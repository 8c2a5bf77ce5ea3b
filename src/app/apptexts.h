// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every text of the program's start that a user can see.
namespace kv::AppTexts {

// The one line on stderr when there is no display to open the window on.
inline constexpr const char *noDisplay = "kvvelmoria: 找不到可用的显示器，无法打开窗口 (no display found)\n";

// The command line: its help, and what it says about a wrong option (%1: Qt's own words).
inline constexpr const char *helpIntroduction = "用法：kvvelmoria [选项]\n"
                                                "Kelvore 皮肤社区面板：打开社区的窗口。\n"
                                                "\n"
                                                "选项：\n";
inline constexpr const char *helpOption = "显示此帮助并退出";
inline constexpr const char *versionOption = "显示版本号并退出";
inline constexpr const char *useSkinOption = "把皮肤文件安装到播放器并选用，不打开窗口";
inline constexpr const char *useSkinValue = "皮肤文件";
// After the options: what --use-skin's exit status says, for scripts.
inline constexpr const char *useSkinStatus = "\n"
                                             "--use-skin 的退出状态：0 至少一个播放器已选用皮肤；"
                                             "3 皮肤已安装，但没有播放器选用它；1 文件有误、不是皮肤或没有装好。\n";
inline constexpr const char *wrongOption = "kvvelmoria: 选项有误 (%1)\n"
                                           "用 kvvelmoria --help 查看可用的选项。\n";
inline constexpr const char *wrongArgument = "kvvelmoria: 多余的参数“%1” (unexpected argument)\n"
                                             "用 kvvelmoria --help 查看可用的选项。\n";

// --use-skin without a file.
inline const QString useSkinUsage = QStringLiteral("用法：kvvelmoria --use-skin 皮肤文件 (usage: kvvelmoria --use-skin FILE)");

// The title of the desktop notification with --use-skin's result.
inline const QString useSkinSummary = QStringLiteral("使用此皮肤");

} // namespace kv::AppTexts
