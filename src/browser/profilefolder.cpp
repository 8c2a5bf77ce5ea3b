// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/profilefolder.h"

#include "system/regularfile.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kv {

ProfileFolderPort::Kind ProfileFolder::kind(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

bool ProfileFolder::canWrite(const QString &folder)
{
    // Tried: the mode alone says nothing on a read-only file system, nor for root.
    QByteArray probe = QFile::encodeName(folder) + "/.kvvelmoria-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

std::optional<qint64> ProfileFolder::freeBytes(const QString &folder)
{
    struct statvfs fs;
    if (retryOnEintr([&] { return ::statvfs(QFile::encodeName(folder).constData(), &fs); }) != 0)
        return std::nullopt;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

std::optional<QByteArray> ProfileFolder::readStart(const QString &file, qsizetype count)
{
    QByteArray start;
    if (RegularFile::readStart(file, count, &start) != RegularFile::Status::Ok)
        return std::nullopt;
    return start;
}

bool ProfileFolder::rename(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE)
        == 0;
}

} // namespace kv
