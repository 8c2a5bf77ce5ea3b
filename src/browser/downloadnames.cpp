// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/downloadnames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv {

QString DownloadNames::defaultFolder()
{
    // A download folder that is the home folder itself (or none at all) would put the files,
    // hidden ones included, straight into the home folder.
    const QString home = QDir::homePath();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || QDir(folder) == QDir(home))
        folder = home + QStringLiteral("/Downloads");
    // When it cannot be made, the save question shows it all the same and the user picks another.
    QDir().mkpath(folder);
    return folder;
}

QString DownloadNames::safeFileName(const QString &suggestedName)
{
    // The name comes from the server or the page: only its last part may name a file here,
    // whichever separator it uses, and it may not hide the file or smuggle control characters.
    QString name = suggestedName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // File systems take 255 bytes; keep the type at the end when the name is cut.
    constexpr qsizetype MaxBytes = 200;
    if (name.toUtf8().size() > MaxBytes) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        QString suffix = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        QString base = name.left(name.size() - suffix.size());
        while (!base.isEmpty() && (base + suffix).toUtf8().size() > MaxBytes) {
            base.chop(1);
            if (!base.isEmpty() && base.back().isHighSurrogate())
                base.chop(1);
        }
        name = base.trimmed() + suffix;
    }
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QString DownloadNames::proposedPath(const QString &folder, const QString &suggestedName)
{
    const QString name = safeFileName(suggestedName);
    const QDir dir(folder);
    QString path = dir.filePath(name);
    if (!QFileInfo::exists(path))
        return path;

    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const bool hasSuffix = !suffix.isEmpty() && !info.completeBaseName().isEmpty();
    const QString base = hasSuffix ? name.left(name.size() - suffix.size() - 1) : name;
    for (int n = 1;; ++n) {
        const QString numbered = hasSuffix ? QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix)
                                           : QStringLiteral("%1 (%2)").arg(base).arg(n);
        path = dir.filePath(numbered);
        if (!QFileInfo::exists(path))
            return path;
    }
}

} // namespace kv
