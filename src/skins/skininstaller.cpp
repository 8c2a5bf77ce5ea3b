// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skininstaller.h"

#include "skins/skinarchive.h"
#include "skins/texts.h"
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

// rename(2) would replace an empty folder of the user's; this never replaces anything.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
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
// file system, so that no player lists a half-made skin; in it (hidden) when the folder is a
// file system of its own.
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
    *error = SkinTexts::folderFailed.arg(skinsFolder);
    if (!QDir().mkpath(skinsFolder))
        return {};
    const QString staging = stagingFolder(skinsFolder);
    removeLeftovers(staging);
    if (staging != skinsFolder)
        removeLeftovers(skinsFolder);
    // Hidden as well: a player listing the folder meanwhile does not offer it.
    QTemporaryDir unpacked(QDir(staging).filePath(runPrefix() + QStringLiteral("XXXXXX")));
    if (!unpacked.isValid() || !archive.extractTo(skin, unpacked.path()))
        return {};
    if (prepare && !prepare(unpacked.path()))
        return {};
    QFile::setPermissions(unpacked.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther);
    // The same skin downloaded again under another name ("skin (1).wsz") is the skin already
    // there: its folder is used, whatever its name, and no copy piles up in the players' lists.
    const QFileInfoList existing = QDir(skinsFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : existing) {
        if (!folder.isSymLink() && sameContent(unpacked.path(), folder.filePath())) {
            error->clear();
            return folder.filePath();
        }
    }
    for (int number = 1; number < 1000; ++number) {
        const QString candidate = QDir(skinsFolder).filePath(
            number == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(number));
        if (renameNoReplace(unpacked.path(), candidate)) {
            unpacked.setAutoRemove(false);
            error->clear();
            return candidate;
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            return {};
    }
    return {};
}

} // namespace kv
