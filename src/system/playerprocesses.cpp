// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/playerprocesses.h"

#include "system/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace kv {

bool PlayerProcesses::samePlace(const QString &a, const QString &b)
{
    const QString left = QFileInfo(a).canonicalFilePath();
    const QString right = QFileInfo(b).canonicalFilePath();
    if (left.isEmpty() || right.isEmpty())
        return QDir::cleanPath(a) == QDir::cleanPath(b);
    return left == right;
}

std::optional<QProcessEnvironment> PlayerProcesses::environmentOf(qint64 pid, const QString &procRoot)
{
    const QString dir = procRoot + QLatin1Char('/') + QString::number(pid);
    struct stat info {};
    if (pid <= 0 || ::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != ::getuid())
        return std::nullopt;
    QByteArray environ;
    if (RegularFile::read(dir + QStringLiteral("/environ"), 1024 * 1024, &environ) != RegularFile::Status::Ok)
        return std::nullopt;
    QProcessEnvironment environment;
    for (const QByteArray &item : environ.split('\0')) {
        const qsizetype equals = item.indexOf('=');
        if (equals > 0)
            environment.insert(QString::fromLocal8Bit(item.left(equals)), QString::fromLocal8Bit(item.mid(equals + 1)));
    }
    return environment;
}

bool PlayerProcesses::anyRunning(const QStringList &programNames,
                                 const std::function<bool(const QProcessEnvironment &)> &matches,
                                 const QString &procRoot)
{
    const QDir proc(procRoot);
    const uid_t me = ::getuid();
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        struct stat info {};
        const QByteArray dir = QFile::encodeName(proc.filePath(pid));
        if (::stat(dir.constData(), &info) != 0 || info.st_uid != me)
            continue;
        // A process that has gone since the listing simply does not match.
        const QString exe = QFile::symLinkTarget(proc.filePath(pid + QStringLiteral("/exe")));
        if (!programNames.contains(QFileInfo(exe).fileName()))
            continue;
        const std::optional<QProcessEnvironment> environment = environmentOf(pid.toLongLong(), procRoot);
        if (!environment)
            continue;
        if (matches(*environment))
            return true;
    }
    return false;
}

} // namespace kv
