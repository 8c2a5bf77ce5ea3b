// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/browsertexts.h"

#include <QDir>

namespace kv::BrowserTexts {

using Request = QWebEngineDownloadRequest;

QString failureText(Request::DownloadInterruptReason reason)
{
    switch (reason) {
    case Request::FileFailed:
    case Request::FileAccessDenied:
    case Request::FileNameTooLong:
    case Request::FileTransientError:
        return QStringLiteral("无法在所选位置保存文件。请确认该文件夹存在并且可以写入，然后重新下载。");
    case Request::FileNoSpace:
    case Request::FileTooLarge:
        return QStringLiteral("磁盘空间不足，文件无法保存。请清理磁盘或换一个保存位置后重新下载。");
    case Request::FileVirusInfected:
    case Request::FileBlocked:
    case Request::FileSecurityCheckFailed:
        return QStringLiteral("这个文件被系统的安全设置阻止了。");
    case Request::FileTooShort:
    case Request::FileHashMismatch:
    case Request::ServerBadContent:
        return QStringLiteral("收到的文件不完整。请稍后重新下载。");
    case Request::NetworkFailed:
    case Request::NetworkTimeout:
    case Request::NetworkDisconnected:
    case Request::NetworkServerDown:
    case Request::NetworkInvalidRequest:
        return QStringLiteral("网络连接中断，文件没有下载完整。请检查网络连接后重新下载。");
    case Request::ServerUnauthorized:
    case Request::ServerForbidden:
        return QStringLiteral("服务器拒绝提供这个文件。请登录社区后重新下载。");
    case Request::ServerCertProblem:
        return QStringLiteral("无法确认服务器的身份，为了安全没有下载这个文件。");
    case Request::ServerFailed:
    case Request::ServerUnreachable:
        return QStringLiteral("服务器暂时无法提供这个文件。请稍后重新下载。");
    case Request::NoReason:
    case Request::UserCanceled:
        break;
    }
    return QStringLiteral("下载没有完成。请稍后重新下载。");
}

QString overwriteText(const QString &path)
{
    return QStringLiteral("“%1”已经存在。\n要用下载的文件替换它吗？").arg(QDir::toNativeSeparators(path));
}

QString progressLabel(const QString &fileName)
{
    return QStringLiteral("正在下载“%1”……").arg(fileName);
}

QString doneText(const QString &path)
{
    return QStringLiteral("文件已保存到：\n%1").arg(QDir::toNativeSeparators(path));
}

QString droppedText(const QString &path)
{
    return QStringLiteral("文件：\n%1").arg(QDir::toNativeSeparators(path));
}

QString failedText(const QString &fileName, Request::DownloadInterruptReason reason)
{
    return QStringLiteral("“%1”下载失败。\n%2").arg(fileName, failureText(reason));
}

QString scriptDialogTitle(const QString &sender)
{
    return QStringLiteral("来自 %1 的消息").arg(sender);
}

QString loginText(const QString &host)
{
    return QStringLiteral("%1 要求输入用户名和密码。").arg(host);
}

} // namespace kv::BrowserTexts
