// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skininstaller.h"

#include "skins/skinarchive.h"
#include "skins/skintexts.h"
#include "system/atomicfile.h"
#include "system/homefolder.h"
#include "system/ownprocess.h"
#include "system/regularfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Where an open folder really is, links resolved: the paths used below are then the very
// folder that was checked.
QString pathOf(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

// Everything below a folder that only this run could write into, given to owner; links
// (there are none) would be changed themselves, never what they point to. A file whose owner
// changes is flushed again, so that the change lasts as its bytes do. False, errno set, when
// that flush failed.
bool giveTreeTo(const QString &dir, const FileOwner &owner, const FileCalls &calls)
{
    if (owner.uid == uid_t(-1))
        return true;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || (st.st_uid == owner.uid && st.st_gid == owner.gid))
            continue;
        if (::lchown(path.constData(), owner.uid, owner.gid) != 0 || !S_ISREG(st.st_mode))
            continue;
        const UniqueFd file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.valid() && calls.fsync(file.get()) != 0)
            return false;
    }
    return true;
}

// Failures of the disk itself are worth naming; anything else is the archive's or the
// folder's and is said as before.
bool isDiskFailure(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO || error == ENAMETOOLONG
           || error == EACCES || error == EPERM;
}

// A skin is unpacked into a temporary folder whose name says which run made it: the process
// and when it started, so that a later run can tell one whose run has ended (killed midway)
// from one still being filled, and remove it.
QString runPrefix()
{
    static const QString prefix = QStringLiteral(".kvvelmoria-%1-%2-")
                                      .arg(::getpid())
                                      .arg(OwnProcess::startOf(::getpid()).value_or(0));
    return prefix;
}

bool isLeftover(const QFileInfo &entry)
{
    static const QRegularExpression ofARun(QStringLiteral("^\\.kvvelmoria-(\\d+)-(\\d+)-[A-Za-z0-9]{6}$"));
    // What versions before this one left, named after no run: given an hour to finish.
    static const QRegularExpression ofOld(QStringLiteral("^\\.kvvelmoria-[A-Za-z0-9]{6}$"));
    if (entry.isSymLink() || !entry.isDir())
        return false;
    if (const QRegularExpressionMatch run = ofARun.match(entry.fileName()); run.hasMatch()) {
        const std::optional<quint64> start = OwnProcess::startOf(run.captured(1).toLongLong());
        return !start || *start != run.captured(2).toULongLong();
    }
    return ofOld.match(entry.fileName()).hasMatch()
           && entry.lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
}

void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral(".kvvelmoria-*")},
                                                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (isLeftover(entry))
            QDir(entry.filePath()).removeRecursively();
    }
}

// Where a skin is unpacked before it is renamed into the skins folder: beside it, on the same
// file system, so that no player lists a half-made skin. A dot in front does not hide a folder
// from every player: Audacious 4.2 (GTK and Qt mode alike) lists every folder in its skin
// folder, dot folders and empty ones included, though none beside it; Qmmp 1.6 skips dot
// folders. Only when the skins folder is a file system of its own (or its parent is not ours
// to write) is the skin unpacked in it, where Audacious lists the hidden folder for as long
// as the unpacking lasts (a killed run's until the next run removes it): no other place
// can be renamed into it.
QString stagingFolder(const QString &skinsFolder)
{
    const QString parent = QFileInfo(skinsFolder).absolutePath();
    struct stat inside {};
    struct stat beside {};
    if (::stat(QFile::encodeName(skinsFolder).constData(), &inside) == 0
        && ::stat(QFile::encodeName(parent).constData(), &beside) == 0 && inside.st_dev == beside.st_dev
        && ::access(QFile::encodeName(parent).constData(), W_OK | X_OK) == 0)
        return parent;
    return skinsFolder;
}

// The folder name of the number-th skin of that name: "name", "name (2)", ... A name that
// fills the file system's limit on its own is shortened (by whole characters) so that its
// number still fits.
QString numbered(const QString &name, int number)
{
    const QString suffix = number == 1 ? QString() : QStringLiteral(" (%1)").arg(number);
    const qsizetype room = NAME_MAX - QFile::encodeName(suffix).size();
    QString base = name;
    while (!base.isEmpty() && QFile::encodeName(base).size() > room)
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    return base + suffix;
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
    // Audacious takes a skin folder named like an archive (.wsz, .zip, .tar, .bz2, .tgz, in
    // any case) for one, fails to unpack it and shows its default: "Blue.wsz.zip" is "Blue".
    static const QRegularExpression archiveEnding(QStringLiteral("\\.(wsz|zip|tar|tgz|tbz2?|gz|bz2|xz|txz|7z|rar)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (;;) {
        const QString shorter = QString(name).remove(archiveEnding).trimmed();
        if (shorter.isEmpty() || shorter == name)
            break;
        name = shorter;
    }
    // A hidden folder would be missing from the players' lists.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("skin") : name;
}

QString SkinInstaller::install(const SkinArchive &archive, int skin, const QString &skinsFolder,
                               const QString &name, QString *error, const Preparation &prepare,
                               const FileCalls &calls)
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
    if (realFolder.isEmpty())
        return {};
    // The staging folder as the checked folder's own parent, never one outside the home.
    UniqueFd stage(::openat(folder.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString staging = stage.valid() ? pathOf(stage.get()) : QString();
    if (staging.isEmpty() || stagingFolder(realFolder) != staging
        || (home.contains(skinsFolder) && !home.contains(staging))) {
        stage = UniqueFd(::dup(folder.get()));
        staging = realFolder;
    }
    removeLeftovers(staging);
    if (staging != realFolder)
        removeLeftovers(realFolder);
    // Hidden as well, for the players that skip dot folders (Qmmp) should it be in the skins
    // folder; the runner's own and closed to everyone else while it is filled, so that nothing
    // can be swapped in.
    QTemporaryDir unpacked(QDir(staging).filePath(runPrefix() + QStringLiteral("XXXXXX")));
    if (!unpacked.isValid())
        return {};
    const QByteArray unpackedName = QFile::encodeName(QFileInfo(unpacked.path()).fileName());
    UniqueFd unpackedFd(::openat(stage.get(), unpackedName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!unpackedFd.valid())
        return {};
    // Named for the user: the reason where the disk itself failed, else the folder as before.
    auto failed = [&](int why) {
        if (isDiskFailure(why))
            *error = SkinTexts::folderFailedBecause.arg(skinsFolder, SkinTexts::reason({WriteProblem::Kind::System, why, {}}));
        return QString();
    };
    const FileOwner owner = home.ownerFor(skinsFolder);
    FolderTree tree(UniqueFd(::dup(unpackedFd.get())), owner, 0755, calls);
    errno = 0;
    if (!archive.extractTo(skin, tree))
        return failed(errno);
    errno = 0;
    if (prepare && !prepare(unpacked.path()))
        return failed(errno);
    // What the preparation made is the runner's.
    if (!giveTreeTo(unpacked.path(), owner, calls))
        return failed(errno);
    AtomicFile::giveTo(unpackedFd.get(), owner);
    // Readable by the players like any folder the user made.
    ::fchmod(unpackedFd.get(), 0755);
    // The same skin downloaded again under another name ("skin (1).wsz") is the skin already
    // there: its folder is used, whatever its name, and no copy piles up in the players' lists.
    const QFileInfoList existing = QDir(realFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &present : existing) {
        if (!present.isSymLink() && sameContent(unpacked.path(), present.filePath())) {
            error->clear();
            return QDir(skinsFolder).filePath(present.fileName());
        }
    }
    // Anew: on disk, owners and modes included, before it can be seen and chosen.
    if (!tree.sync())
        return failed(errno);
    for (int number = 1; number < 1000; ++number) {
        const QString candidateName = numbered(name, number);
        const QString candidate = QDir(skinsFolder).filePath(candidateName);
        const QByteArray target = QFile::encodeName(candidateName);
        if (::renameat2(stage.get(), unpackedName.constData(), folder.get(), target.constData(), RENAME_NOREPLACE) == 0) {
            unpacked.setAutoRemove(false);
            // The rename on disk before the settings that choose it are written. One fsync of
            // the skins folder suffices: the rename is one journal transaction, which takes the
            // staging folder's side with it. A skin whose place may not last is taken back.
            if (calls.fsync(folder.get()) != 0) {
                const int why = errno;
                QDir(QDir(realFolder).filePath(candidateName)).removeRecursively();
                (void)::fsync(folder.get());
                return failed(why);
            }
            error->clear();
            return candidate;
        }
        if (errno == ENAMETOOLONG) {
            *error = SkinTexts::folderFailedBecause.arg(skinsFolder, SkinTexts::reason({WriteProblem::Kind::System, errno, {}}));
            return {};
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            return {};
    }
    return {};
}

} // namespace kv
