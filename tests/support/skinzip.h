// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes real zip files with libarchive's writer, hostile ones included: names that leave
// the folder, links, devices, encrypted entries, duplicates.
struct ZipEntry
{
    // Zip has no hard links; a device exists only as the Unix mode of its central directory
    // record, which is where it is written. (libarchive reads a FIFO there as a plain file.)
    enum class Kind { File, Folder, SymbolicLink, CharDevice };
    QString name;
    QByteArray data;
    Kind kind = Kind::File;
    QString target; // for links
    bool encrypted = false;
};

// Entries marked encrypted make the whole archive encrypted (traditional PKWARE).
bool writeZip(const QString &path, const QList<ZipEntry> &entries);

// The smallest classic skin: a main window picture and a playlist text.
QList<ZipEntry> minimalSkin(const QString &folder = {}, const QByteArray &mainBytes = "BM main window");
