// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skininstaller.h"

#include "skins/skinarchive.h"
#include "skins/texts.h"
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
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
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
    // Hidden, so that a player listing the folder meanwhile does not offer it.
    QTemporaryDir unpacked(QDir(skinsFolder).filePath(QStringLiteral(".kvvelmoria-XXXXXX")));
    if (!unpacked.isValid() || !archive.extractTo(skin, unpacked.path()))
        return {};
    if (prepare && !prepare(unpacked.path()))
        return {};
    QFile::setPermissions(unpacked.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther);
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
        if (QFileInfo(candidate).isDir() && !QFileInfo(candidate).isSymLink()
            && sameContent(unpacked.path(), candidate)) {
            error->clear();
            return candidate;
        }
    }
    return {};
}

} // namespace kv
