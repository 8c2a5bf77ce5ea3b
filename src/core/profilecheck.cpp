// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/profilecheck.h"

#include "core/coretexts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv {

QString ProfileCheck::storageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/QtWebEngine/kvvelmoria");
}

namespace {

// Every SQLite database starts with these 16 bytes.
const QByteArray SqliteHeader("SQLite format 3\0", 16);
const QString Journal = QStringLiteral("-journal");

} // namespace

ProfileCheck::Result ProfileCheck::run(const QString &folder, ProfileFolderPort &port, const QDateTime &now)
{
    const auto notKept = [&](const QString &reason, bool usable) {
        return Result{usable, CoreTexts::profileNotKept(QDir::toNativeSeparators(folder), reason), {}};
    };
    // A missing folder is made by the engine: the nearest folder that exists must take it.
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    ProfileFolderPort::Kind kind = port.kind(existing);
    while (kind == ProfileFolderPort::Kind::Missing && existing != QLatin1String("/")) {
        existing = QFileInfo(existing).path();
        kind = port.kind(existing);
    }
    if (kind != ProfileFolderPort::Kind::Folder) {
        return notKept(existing == QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) ? CoreTexts::profileIsFile
                                                                                       : CoreTexts::profileCannotBeMade,
                       false);
    }
    const bool missing = existing != QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!port.canWrite(existing))
        return notKept(missing ? CoreTexts::profileCannotBeMade : CoreTexts::profileReadOnly, !missing);
    if (const std::optional<qint64> free = port.freeBytes(existing); free && *free < MinFreeBytes)
        return notKept(CoreTexts::profileDiskFull, true);
    if (missing)
        return {};
    return checkCookieStore(folder, port, now);
}

ProfileCheck::Result ProfileCheck::checkCookieStore(const QString &folder, ProfileFolderPort &port, const QDateTime &now)
{
    const QString store = folder + QLatin1Char('/') + CookieStore;
    const ProfileFolderPort::Kind kind = port.kind(store);
    if (kind == ProfileFolderPort::Kind::Missing)
        return {};
    if (kind == ProfileFolderPort::Kind::File) {
        const std::optional<QByteArray> start = port.readStart(store, SqliteHeader.size());
        // An empty file is a database yet to be written.
        if (start && (start->isEmpty() || *start == SqliteHeader))
            return {};
    }
    // Anything else would keep the engine from storing cookies: moved aside under a name of
    // its own, with its journal, which belongs to it.
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= 9; ++attempt) {
        QString aside = store + QStringLiteral(".unreadable-") + stamp;
        if (attempt > 1)
            aside += QLatin1Char('-') + QString::number(attempt);
        if (port.kind(aside) != ProfileFolderPort::Kind::Missing || port.kind(aside + Journal) != ProfileFolderPort::Kind::Missing)
            continue;
        if (!port.rename(store, aside))
            break;
        if (port.kind(store + Journal) != ProfileFolderPort::Kind::Missing)
            port.rename(store + Journal, aside + Journal);
        return {true, CoreTexts::cookieStoreMoved(QDir::toNativeSeparators(folder), QFileInfo(aside).fileName()), aside};
    }
    return {true, CoreTexts::profileNotKept(QDir::toNativeSeparators(folder), CoreTexts::cookieStoreStuck), {}};
}

} // namespace kv
