// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/useskincommand.h"

#include "app/apptexts.h"
#include "skins/entrynames.h"
#include "skins/skinuse.h"
#include "skins/skintexts.h"
#include "system/regularfile.h"
#include "system/sessionbus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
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

// The file's name as the bytes it was given: Qt decodes arguments as UTF-8, and a name in
// GBK (what 7z and bsdtar leave from a Chinese archive), or one mangled by unzip, would not
// survive that.
QByteArray givenBytes(int argc, char *argv[], const QString &file)
{
    QByteArray given;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--use-skin") == 0 && i + 1 < argc)
            given = argv[++i];
        else if (std::strncmp(argv[i], "--use-skin=", 11) == 0)
            given = argv[i] + 11;
    }
    if (given.isNull() || QFile::decodeName(given) != file)
        given = QFile::encodeName(file);
    // A file manager may hand over a file: address.
    if (given.startsWith("file://"))
        given = QByteArray::fromPercentEncoding(given.mid(int(std::strlen("file://"))));
    if (!given.startsWith('/'))
        given = QFile::encodeName(QDir::currentPath()) + '/' + given;
    return given;
}

// Why the file cannot be a skin before it is even opened as one; empty when it can be read.
QString fileProblem(const QByteArray &path)
{
    const QString shown = EntryNames::displayName(path);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENAMETOOLONG)
            return SkinTexts::fileNameTooLong.arg(shown);
        if (errno == ENOENT || errno == ENOTDIR)
            return SkinTexts::fileMissing.arg(shown);
    } else if (!S_ISREG(info.st_mode)) {
        return SkinTexts::fileNotRegular.arg(shown);
    }
    RegularFile::Status status = RegularFile::Status::Ok;
    const UniqueFd fd = RegularFile::open(path.constData(), RegularFile::NoLimit, &status);
    switch (status) {
    case RegularFile::Status::Ok:
    case RegularFile::Status::TooLarge:
        return {};
    case RegularFile::Status::NotRegular:
        return SkinTexts::fileNotRegular.arg(shown);
    case RegularFile::Status::Missing:
        return SkinTexts::fileMissing.arg(shown);
    case RegularFile::Status::Unreadable:
        break;
    }
    return SkinTexts::fileUnreadable.arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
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
    // A reader that has gone (a closed pipe) must not end the program before the work and
    // the desktop notification are done; the write itself then just fails.
    ::signal(SIGPIPE, SIG_IGN);
    const QByteArray path = givenBytes(argc, argv, file);
    if (const QString problem = fileProblem(path); !problem.isEmpty()) {
        err << problem << Qt::endl;
        return 1;
    }
    // The notification too waits no more for a bus that kept silent during the work.
    const BusErrand errand;
    const std::unique_ptr<SkinUse> skins = makeSkinUse();
    const SkinUseReport report = skins->use(skins->inspect(path));
    QTextStream &lines = report.anyPlayerGotIt ? out : err;
    for (const QString &line : report.lines)
        lines << line << Qt::endl;
    if (!::isatty(STDOUT_FILENO))
        notifyDesktop(report.lines);
    if (report.anyPlayerSelected)
        return 0;
    return report.anyPlayerGotIt ? UseSkinInstalledOnly : 1;
}

} // namespace kv
