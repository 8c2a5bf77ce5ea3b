// SPDX-License-Identifier: GPL-3.0-or-later
#include "launchlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString escaped(QString field)
{
    return field.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

} // namespace

LaunchLog::LaunchLog(QString path) : m_path(std::move(path)) {}

QString LaunchLog::defaultPath()
{
    const QString explicitPath = qEnvironmentVariable("KVNOTIFY_LOG");
    if (!explicitPath.isEmpty())
        return explicitPath;
    // The XDG rule: a relative value is invalid and is ignored.
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QLatin1String("/.local/state");
    return stateHome + QLatin1String("/kvnotify/launches.log");
}

bool LaunchLog::append(const QString &sender, const QString &productId,
                       const QString &otherInfo) const
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QStringList fields{
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
        escaped(sender),
        escaped(productId),
        escaped(otherInfo),
    };
    // One write per line, so concurrent instances never interleave within a line.
    const QByteArray line = fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    return file.write(line) == line.size() && file.flush();
}
