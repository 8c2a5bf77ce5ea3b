// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/useskincommand.h"

#include "app/texts.h"
#include "skins/skinuse.h"
#include "skins/texts.h"
#include "system/sessionbus.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

#include <unistd.h>

namespace kv {

namespace {

// A file manager shows no output: the result goes to the desktop's notifications too. Best
// effort and bounded; a desktop without a notification service has the printed lines.
void notifyDesktop(const QStringList &lines)
{
    // Some servers read the body as markup; paths may hold '&' or '<'.
    SessionBus::notify(QStringLiteral("kvvelmoria"), QStringLiteral("org.kelvore.Kvvelmoria"),
                       AppTexts::useSkinSummary, lines.join(QLatin1Char('\n')).toHtmlEscaped());
}

} // namespace

int runUseSkinCommand(int argc, char *argv[], QString file)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (file.isEmpty()) {
        err << AppTexts::useSkinUsage << Qt::endl;
        return 1;
    }
    // A file manager may hand over a file: address.
    if (file.startsWith(QLatin1String("file://")))
        file = QUrl(file).toLocalFile();
    if (!QFileInfo(file).isFile()) {
        err << SkinTexts::fileMissing.arg(file) << Qt::endl;
        return 1;
    }
    const std::unique_ptr<SkinUse> skins = makeSkinUse();
    const SkinUseReport report = skins->use(QFileInfo(file).absoluteFilePath());
    QTextStream &lines = report.anyPlayerGotIt ? out : err;
    for (const QString &line : report.lines)
        lines << line << Qt::endl;
    if (!::isatty(STDOUT_FILENO))
        notifyDesktop(report.lines);
    return report.anyPlayerGotIt ? 0 : 1;
}

} // namespace kv
