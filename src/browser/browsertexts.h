// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWebEngineDownloadRequest>

// Every text of the browser pane that a user can see: the download questions and notices,
// the page's script dialogs and login question, and the notice page shown when the product
// page cannot be shown at all.
namespace kv::BrowserTexts {

// What the user is told about a failed download: never the engine's own wording.
QString failureText(QWebEngineDownloadRequest::DownloadInterruptReason reason);

inline const QString saveTitle = QStringLiteral("保存文件");
inline const QString overwriteTitle = QStringLiteral("文件已存在");
QString overwriteText(const QString &path);
inline const QString progressTitle = QStringLiteral("下载");
QString progressLabel(const QString &fileName);
inline const QString cancelDownload = QStringLiteral("取消下载");
inline const QString doneTitle = QStringLiteral("下载完成");
QString doneText(const QString &path);
// A file dropped on the window, offered as a finished download would be.
inline const QString droppedTitle = QStringLiteral("拖入的文件");
QString droppedText(const QString &path);
// The finished download's notice: open the file, or show it in its folder.
inline const QString openLabel = QStringLiteral("打开");
inline const QString showInFolderLabel = QStringLiteral("打开所在文件夹");
// A program, script, launcher or package is never opened from the notice; this says why.
inline const QString programNote = QStringLiteral("这是程序、脚本或安装包，打开它就会运行其中的内容，因此这里不提供“打开”。"
                                                  "如确认来源可靠，请在所在文件夹中自行处理。");
// A skin: the notice offers to hand it to the media players.
inline const QString useSkinLabel = QStringLiteral("使用此皮肤");
inline const QString skinNote = QStringLiteral("这是一个播放器皮肤。点击“使用此皮肤”，即可把它安装到播放器中使用。");
// A skin pack (皮肤合集): every skin in it is installed, the first chosen.
inline const QString useSkinsLabel = QStringLiteral("使用这些皮肤");
inline QString skinPackNote(int count)
{
    return QStringLiteral("这是一个皮肤合集，共 %1 个播放器皮肤。点击“使用这些皮肤”，即可把它们都安装到播放器中，"
                          "并选用第一个。").arg(count);
}
inline const QString skinResultTitle = QStringLiteral("使用皮肤");
// A running player restarted on the user's word, to show the skin now; %1 is its name.
inline const QString restartPlayerLabel = QStringLiteral("立即重新启动 %1");
// Added to that player's paragraph of the notice, which has the button.
inline const QString restartPlayerHint = QStringLiteral("点「立即重新启动 %1」可以马上看到它，播放列表不变。");
// While the players get the skin; the same notice then gives their answer.
inline const QString skinUnderWay = QStringLiteral("正在把皮肤交给播放器，请稍候……");
inline const QString failedTitle = QStringLiteral("下载失败");
QString failedText(const QString &fileName, QWebEngineDownloadRequest::DownloadInterruptReason reason);
inline const QString refusedTitle = QStringLiteral("已阻止下载");
inline const QString refusedText = QStringLiteral("网页自动发起了多个下载，面板已将其阻止。\n如需下载文件，请在网页上点击下载链接。");
// The user clicked more downloads while a save question was open than can wait for it.
inline const QString queueFullText = QStringLiteral("已有几个下载在等待选择保存位置，这个下载没有开始。\n"
                                                    "请先处理正在显示的保存对话框，再重新点击下载链接。");

// A page's script dialogs and the login question. The sender is the page's host.
QString scriptDialogTitle(const QString &sender);
inline const QString localSender = QStringLiteral("本地网页");
inline const QString okLabel = QStringLiteral("确定");
inline const QString cancelLabel = QStringLiteral("取消");
inline const QString stopDialogsLabel = QStringLiteral("禁止此网页再显示对话框");
inline const QString leaveTitle = QStringLiteral("要离开此网页吗？");
inline const QString leaveText = QStringLiteral("您所做的更改可能不会保存。");
inline const QString leaveLabel = QStringLiteral("离开");
inline const QString stayLabel = QStringLiteral("留下");
inline const QString loginTitle = QStringLiteral("需要登录");
QString loginText(const QString &host);
inline const QString loginInsecureText = QStringLiteral("与此网站的连接不是加密连接，用户名和密码会以明文发送。");
inline const QString userNameLabel = QStringLiteral("用户名");
inline const QString passwordLabel = QStringLiteral("密码");
inline const QString loginLabel = QStringLiteral("登录");

// The find bar: its label, its close button, and what screen readers call them.
inline const QString findLabel = QStringLiteral("查找：");
inline const QString findFieldName = QStringLiteral("在网页中查找");
inline const QString findClose = QStringLiteral("关闭");
inline const QString findCloseName = QStringLiteral("关闭查找栏");

// The page the pane shows when the product page fails and no error page can be shown.
inline const QString noticePage = QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                                                 "<title>无法打开社区页面</title></head>"
                                                 "<body style=\"font-family: sans-serif; padding: 24px; color: #2b2b40\">"
                                                 "<h1 style=\"font-size: 20px; color: #33338a\">暂时无法打开产品页面</h1>"
                                                 "<p>面板无法连接到社区网站。请检查网络连接，稍后重新启动面板。</p>"
                                                 "<p>左侧的按钮仍可打开社区的其他页面。</p></body></html>");

} // namespace kv::BrowserTexts
