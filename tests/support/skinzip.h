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
// The same in another of libarchive's formats ("zip", "7zip", "gnutar") and compressions of
// the whole ("gzip", "bzip2", "xz", or none).
bool writeArchive(const QString &path, const QList<ZipEntry> &entries, const QByteArray &format,
                  const QByteArray &filter = {});

// A real picture (BMP, or PNG), its colour made from label: pictures of different labels
// differ.
QByteArray bitmap(const QByteArray &label, const char *format = "BMP");

// The smallest classic skin: a main window picture and a playlist text.
QList<ZipEntry> minimalSkin(const QString &folder = {}, const QByteArray &mainBytes = bitmap("main window"));
