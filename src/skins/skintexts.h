// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system/homefolder.h"

#include <QString>

#include <cerrno>
#include <cstring>

// Every text about skins that a user can see. The players' menu names are their own zh_CN
// translations (Audacious' .mo files, Qmmp's built-in translations).
namespace kv::SkinTexts {

// Why a hostile archive is refused; each follows refusedPrefix.
inline const QString refusedPrefix = QStringLiteral("这个皮肤文件不安全，没有安装：");
inline const QString tooManyEntries = QStringLiteral("文件数量太多。");
inline const QString tooLarge = QStringLiteral("解压后太大。");
inline const QString tooCompressed = QStringLiteral("压缩比例异常，可能是压缩炸弹。");
inline const QString badName = QStringLiteral("含有指向皮肤文件夹以外的路径。");
inline const QString linkEntry = QStringLiteral("含有链接或特殊文件。");
inline const QString encryptedEntry = QStringLiteral("含有加密的文件。");
inline const QString duplicateEntry = QStringLiteral("含有会写到同一个文件的重复条目。");

// What a file that is no usable skin is; %1 is the file's name.
inline const QString notAnArchive = QStringLiteral("这不是压缩文件，也不是播放器皮肤：%1");
inline const QString damaged = QStringLiteral("这个压缩文件已损坏，无法完整读出：%1");
inline const QString modernSkin = QStringLiteral("这是 Winamp 现代皮肤，Linux 上的播放器不能使用：%1");
inline const QString unknownMethod =
    QStringLiteral("这个压缩文件用了无法解开的压缩方法（例如 Deflate64），请用别的工具重新打包：%1");
// %2 is the picture's name in the archive.
inline const QString unusable = QStringLiteral("这个皮肤的主窗口图片 %2 不是有效的图片，播放器无法使用它：%1");
// An entry whose name is missing altogether.
inline const QString unnamedEntry = QStringLiteral("未命名文件%1");

// A pack: %1 skins, the first of which, %2, is the one chosen.
inline const QString packInstalled =
    QStringLiteral("这是皮肤合集：%1 个皮肤都已安装到每个播放器，选用的是「%2」；其余的在播放器的皮肤列表中选用。");

// One paragraph per player; %1 is the player's name.
inline const QString selectedNextStart = QStringLiteral("%1：皮肤已安装并选用，下次启动 %1 时显示。");
inline const QString shownNow = QStringLiteral("%1：皮肤已安装，现在就显示在 %1 上。");
inline const QString selectedRunning = QStringLiteral("%1：皮肤已安装并选用，%1 正在运行，下次启动时显示。");
// Follows selectedRunning: where the user can pick it now.
inline const QString pickNow = QStringLiteral("也可以在 %1 的%2中选用它。");
inline const QString installedOnly =
    QStringLiteral("%1：皮肤已安装到 %2；%1 正在运行，请在 %1 的%3中选用它。");
inline const QString notInstalled = QStringLiteral("%1：皮肤没有装好：%2");
inline const QString notSelected = QStringLiteral("%1：皮肤已安装到 %2，但没有选用：%3");
// The call went out and the player did not answer in time: it may still take the skin when it
// answers again.
inline const QString mayFollow =
    QStringLiteral("%1：皮肤已安装到 %2；%1 没有及时回应，它再次回应时可能会选用这个皮肤。");
// A skin without some of the pictures the player needs: %2 lists them.
inline const QString completed = QStringLiteral("（皮肤缺少 %2，已用 %1 自带的默认皮肤补上。）");
inline const QString cannotShow =
    QStringLiteral("%1：不能显示这个皮肤：皮肤缺少 %2，而 %1 没有可以补上的默认皮肤，所以没有选用。");
inline const QString classicOff =
    QStringLiteral("%1 现在用的不是经典界面，皮肤要在经典界面中才能看到：%2");
// VLC's own names: its skins interface is its 可定制界面, chosen by 使用自定义皮肤 against
// 使用原生样式 in its preferences.
inline const QString vlcSkinsOff =
    QStringLiteral("%1 现在用的是「使用原生样式」的界面，不是可定制界面，皮肤要在可定制界面中才能看到：%2");

// Where each player chooses a skin and turns its classic interface on, in its own words.
inline const QString audaciousSkinList = QStringLiteral("「设置 ...」→「外观」→「皮肤」");
inline const QString audaciousClassicOn =
    QStringLiteral("打开「设置 ...」，在「外观」中把「界面：」选为「Winamp 经典界面」。");
inline const QString qmmpSkinList = QStringLiteral("「设置」→「外观」→「皮肤」");
// VLC: its skins interface's menu (a right click on its window), and its preferences.
inline const QString vlcSkinList = QStringLiteral("右键菜单「界面」→「选择皮肤」");
inline const QString vlcSkinsOn = QStringLiteral(
    "打开「工具」→「偏好设置」，在「界面」的「外观及感觉」中选「使用自定义皮肤」，点「保存」后重新启动 VLC。");
// Why VLC cannot use a skin; each follows notInstalled.
inline const QString vlcMissing = QStringLiteral("VLC 需要的 %1 不在皮肤里。");
inline const QString vlcUnreadablePicture = QStringLiteral("皮肤里的图片 %1 无法转换成 VLC 能读的格式。");
inline const QString qmmpClassicOn =
    QStringLiteral("打开「设置」，在「插件」→「用户界面」中选「皮肤化用户界面」。");

// After the user asked for a restart.
inline const QString restarted = QStringLiteral("%1 已重新启动，显示新皮肤。");
inline const QString notRestarted = QStringLiteral("%1 没有重新启动：%2");
inline const QString notEnded = QStringLiteral("%1 没有退出。");
inline const QString notStarted = QStringLiteral("%1 无法启动。");
// A running VLC whose playlist its bus does not give: a restart would lose it.
inline const QString vlcPlaylistUnreadable =
    QStringLiteral("无法通过 VLC 的 MPRIS 接口读取它的播放列表，重新启动会丢失播放列表，所以不提供重新启动。");
inline const QString playlistNotRestored = QStringLiteral("%1 已重新启动，显示新皮肤，但播放列表没能完整放回。");

// Reasons a player step failed.
inline const QString folderFailed = QStringLiteral("无法写入皮肤文件夹 %1。");
inline const QString settingsReadOnly = QStringLiteral("设置文件 %1 是只读的，没有改动。");
inline const QString settingsUnreadable = QStringLiteral("设置文件 %1 无法读取，没有改动。");
inline const QString settingsFailed = QStringLiteral("设置文件 %1 无法写入。");
inline const QString playerNoAnswer = QStringLiteral("%1 没有回应。");
// With the reason below: %1 is the file or folder.
inline const QString folderFailedBecause = QStringLiteral("无法写入皮肤文件夹 %1：%2。");
inline const QString settingsFailedBecause = QStringLiteral("设置文件 %1 无法写入，没有改动：%2。");

// What kept a file from being written.
inline const QString reasonNoSpace = QStringLiteral("磁盘空间不足");
inline const QString reasonQuota = QStringLiteral("磁盘配额已用完");
inline const QString reasonReadOnlyDisk = QStringLiteral("所在的文件系统是只读的");
inline const QString reasonNoPermission = QStringLiteral("没有写入权限");
inline const QString reasonDiskError = QStringLiteral("磁盘读写出错");
inline const QString reasonNameTooLong = QStringLiteral("名称太长");
inline const QString reasonSystem = QStringLiteral("系统错误（%1）");
inline const QString reasonNoHome = QStringLiteral("找不到用户的主目录");
inline const QString reasonLinkOutsideHome = QStringLiteral("它是指向主目录以外（%1）的链接，为了安全没有跟随");
inline const QString reasonLinkNotOwned = QStringLiteral("链接指向的 %1 不属于这个主目录的用户，为了安全没有跟随");
inline const QString reasonDanglingLink = QStringLiteral("%1 是指向不存在位置的链接，没有在那里新建文件");
inline const QString reasonNotAFolder = QStringLiteral("%1 不是文件夹");

inline QString reason(const WriteProblem &problem)
{
    switch (problem.kind) {
    case WriteProblem::Kind::NoHome:
        return reasonNoHome;
    case WriteProblem::Kind::LinkOutsideHome:
        return reasonLinkOutsideHome.arg(problem.place);
    case WriteProblem::Kind::LinkNotOwned:
        return reasonLinkNotOwned.arg(problem.place);
    case WriteProblem::Kind::DanglingLink:
        return reasonDanglingLink.arg(problem.place);
    case WriteProblem::Kind::NotAFolder:
        return reasonNotAFolder.arg(problem.place);
    case WriteProblem::Kind::None:
    case WriteProblem::Kind::System:
        break;
    }
    switch (problem.error) {
    case ENOSPC:
        return reasonNoSpace;
    case EDQUOT:
        return reasonQuota;
    case EROFS:
        return reasonReadOnlyDisk;
    case EACCES:
    case EPERM:
        return reasonNoPermission;
    case EIO:
        return reasonDiskError;
    case ENAMETOOLONG:
        return reasonNameTooLong;
    default:
        return reasonSystem.arg(QString::fromLocal8Bit(std::strerror(problem.error)));
    }
}

// No player that uses classic skins.
inline const QString noPlayer = QStringLiteral(
    "没有找到使用经典皮肤的播放器。Audacious、Qmmp 和带 vlc-plugin-skins2 的 VLC 都能使用这种皮肤，"
    "安装 Audacious：sudo apt install audacious");

// The command line's answers on bad input.
inline const QString fileMissing = QStringLiteral("找不到文件：%1");
inline const QString fileNotRegular = QStringLiteral("这不是普通文件（是文件夹、管道或设备）：%1");
inline const QString fileUnreadable = QStringLiteral("无法读取文件：%1（%2）");
inline const QString fileNameTooLong = QStringLiteral("文件名太长：%1");
inline const QString notASkin = QStringLiteral("这不是播放器皮肤：%1");

} // namespace kv::SkinTexts
