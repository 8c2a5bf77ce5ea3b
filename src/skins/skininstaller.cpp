// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skininstaller.h"

#include "skins/skinarchive.h"
#include "skins/texts.h"
#include "system/atomicfile.h"
#include "system/homefolder.h"
#include "system/regularfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace kv {

namespace {

// Every folder and file below dir, relative, folders marked with a trailing '/'; false when
// something else (a link, a device) is there.
bool listTree(const QString &dir, QStringList *names)
{
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(dir);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || (!info.isDir() && !info.isFile()))
            return false;
        *names << base.relativeFilePath(info.filePath()) + (info.isDir() ? QStringLiteral("/") : QString());
    }
    names->sort();
    return true;
}

// Whether an existing folder holds exactly the files just unpacked.
bool sameContent(const QString &unpacked, const QString &existing)
{
    QStringList ours, theirs;
    if (!listTree(unpacked, &ours) || !listTree(existing, &theirs) || ours != theirs)
        return false;
    const SkinArchiveLimits limits;
    for (const QString &name : std::as_const(ours)) {
        if (name.endsWith(QLatin1Char('/')))
            continue;
        QByteArray a, b;
        if (RegularFile::read(QDir(unpacked).filePath(name), limits.maxUnpackedSize, &a) != RegularFile::Status::Ok
            || RegularFile::read(QDir(existing).filePath(name), limits.maxUnpackedSize, &b) != RegularFile::Status::Ok
            || a != b)
            return false;
    }
    return true;
}

// rename(2) would replace an empty folder of the user's; this never replaces anything.
bool renameNoReplace(int folder, const QByteArray &from, const QString &to)
{
    const QByteArray target = QFile::encodeName(to);
    return ::renameat2(folder, from.constData(), folder, target.constData(), RENAME_NOREPLACE) == 0;
}

// Where an open folder really is, links resolved: the paths used below are then the very
// folder that was checked.
QString pathOf(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

// Everything below a folder that only this run could write into, given to owner; links
// (there are none) would be changed themselves, never what they point to.
void giveTreeTo(const QString &dir, const FileOwner &owner)
{
    if (owner.uid == uid_t(-1))
        return;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        (void)::lchown(QFile::encodeName(it.next()).constData(), owner.uid, owner.gid);
}

// Failures of the disk itself are worth naming; anything else is the archive's or the
// folder's and is said as before.
bool isDiskFailure(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO || error == ENAMETOOLONG
           || error == EACCES || error == EPERM;
}

} // namespace

QString SkinInstaller::folderName(const QString &downloadPath)
{
    return folderNameOf(QFileInfo(downloadPath).completeBaseName());
}

QString SkinInstaller::folderNameOf(const QString &skinName)
{
    QString name = skinName;
    // The folder's path goes into the players' settings files line by line: a line break in
    // a file's name would write lines of its own there.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    name = name.trimmed();
    // A hidden folder would be missing from the players' lists.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("skin") : name;
}

QString SkinInstaller::install(const SkinArchive &archive, int skin, const QString &skinsFolder,
                               const QString &name, QString *error, const Preparation &prepare)
{
    // Reached from the home folder by folder: a skin folder that is a link leads only to a
    // place of the home's owner inside the home. What is made there is the owner's.
    const HomeFolder home;
    WriteProblem problem;
    const UniqueFd folder = home.openFolder(skinsFolder, true, &problem);
    if (!folder.valid()) {
        *error = SkinTexts::folderFailedBecause.arg(skinsFolder, SkinTexts::reason(problem));
        return {};
    }
    *error = SkinTexts::folderFailed.arg(skinsFolder);
    const QString realFolder = pathOf(folder.get());
    // Hidden, so that a player listing the folder meanwhile does not offer it; the runner's
    // own and closed to everyone else while it is filled, so that nothing can be swapped in.
    QTemporaryDir unpacked(QDir(realFolder).filePath(QStringLiteral(".kvvelmoria-XXXXXX")));
    if (realFolder.isEmpty() || !unpacked.isValid())
        return {};
    const QByteArray unpackedName = QFile::encodeName(QFileInfo(unpacked.path()).fileName());
    UniqueFd unpackedFd(::openat(folder.get(), unpackedName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!unpackedFd.valid())
        return {};
    errno = 0;
    if (!archive.extractTo(skin, FolderTree(UniqueFd(::dup(unpackedFd.get())), FileOwner()))) {
        if (isDiskFailure(errno))
            *error = SkinTexts::folderFailedBecause.arg(skinsFolder, SkinTexts::reason({WriteProblem::Kind::System, errno, {}}));
        return {};
    }
    if (prepare && !prepare(unpacked.path()))
        return {};
    giveTreeTo(unpacked.path(), home.ownerFor(skinsFolder));
    AtomicFile::giveTo(unpackedFd.get(), home.ownerFor(skinsFolder));
    // Readable by the players like any folder the user made.
    ::fchmod(unpackedFd.get(), 0755);
    for (int number = 1; number < 1000; ++number) {
        const QString candidateName = number == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(number);
        const QString candidate = QDir(skinsFolder).filePath(candidateName);
        if (renameNoReplace(folder.get(), unpackedName, candidateName)) {
            unpacked.setAutoRemove(false);
            ::fsync(folder.get());
            error->clear();
            return candidate;
        }
        if (errno == ENAMETOOLONG) {
            *error = SkinTexts::folderFailedBecause.arg(skinsFolder, SkinTexts::reason({WriteProblem::Kind::System, errno, {}}));
            return {};
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            return {};
        struct stat st {};
        if (::fstatat(folder.get(), QFile::encodeName(candidateName).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode) && sameContent(unpacked.path(), QDir(realFolder).filePath(candidateName))) {
            error->clear();
            return candidate;
        }
    }
    return {};
}

} // namespace kv
