// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktopopener.h"

#include "core/platformerror.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kv {

namespace {

QUrl localFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        throw PlatformError("not an absolute path");
    return QUrl::fromLocalFile(path);
}

} // namespace

void DesktopOpener::openAddress(const QString &address)
{
    // Only a web address is ever handed to the desktop.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw PlatformError("not a web address");
    QDesktopServices::openUrl(url); // detached; its result is of no interest
}

void DesktopOpener::openFile(const QString &path)
{
    QDesktopServices::openUrl(localFile(path));
}

void DesktopOpener::showInFolder(const QString &path)
{
    const QUrl file = localFile(path);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // Not waited for: the answer, or its absence, comes back through the event loop.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ShowItemsTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
}

} // namespace kv
