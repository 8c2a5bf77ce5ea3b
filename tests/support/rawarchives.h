// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Archives written byte by byte, for what libarchive's writer will not write: zip entries
// whose names are stored in a code page without the UTF-8 flag, Info-ZIP's Unicode path
// field, a compression method no reader here decodes, and RAR (no Debian tool writes it).
struct RawEntry
{
    RawEntry(QByteArray n = {}, QByteArray d = {}, bool folder = false)
        : name(std::move(n))
        , data(std::move(d))
        , isDir(folder)
    {
    }
    QByteArray name; // exactly as stored
    QByteArray data;
    bool isDir = false;
    quint16 flags = 0;     // zip: general purpose flags (0x0800: the name is UTF-8)
    QByteArray extra;      // zip: extra fields of both headers
    quint16 method = 8;    // zip: 0 stored, 8 deflate; any other is written as deflate data
};

// An entry stored as it is (an archive inside an archive, as zip tools keep them).
inline RawEntry storedEntry(const QByteArray &name, const QByteArray &data)
{
    RawEntry entry(name, data);
    entry.method = 0;
    return entry;
}

bool writeRawZip(const QString &path, const QList<RawEntry> &entries);
// Info-ZIP's Unicode path field (0x7075) for an entry stored under raw with the name unicode.
QByteArray unicodePathField(const QByteArray &raw, const QString &unicode);
// A stored (uncompressed) RAR of version 4 or 5. RAR 4 keeps the names as given (the
// machine's code page), RAR 5 in UTF-8.
bool writeRar(const QString &path, const QList<RawEntry> &entries, int version);

bool writeBytes(const QString &path, const QByteArray &bytes);
