// SPDX-License-Identifier: GPL-3.0-or-later
#include "skinzip.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>

#include <algorithm>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

namespace {

quint16 read16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// The Unix mode sits in the high half of a central directory record's external attributes.
bool setUnixMode(const QString &path, const QByteArray &name, quint32 mode)
{
    QFile zip(path);
    if (!zip.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = zip.readAll();
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        if (bytes.mid(at + 46, read16(bytes, at + 28)) != name)
            continue;
        const quint32 attributes = mode << 16;
        for (int i = 0; i < 4; ++i)
            bytes[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
        zip.seek(0);
        return zip.write(bytes) == bytes.size();
    }
    return false;
}

} // namespace

bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    return writeArchive(path, entries, "zip");
}

bool writeArchive(const QString &path, const QList<ZipEntry> &entries, const QByteArray &format,
                  const QByteArray &filter)
{
    bool ok = true;
    archive *zip = archive_write_new();
    ok = archive_write_set_format_by_name(zip, format.constData()) == ARCHIVE_OK;
    if (!filter.isEmpty())
        ok = ok && archive_write_add_filter_by_name(zip, filter.constData()) == ARCHIVE_OK;
    const bool anyEncrypted = std::any_of(entries.begin(), entries.end(),
                                          [](const ZipEntry &e) { return e.encrypted; });
    if (anyEncrypted) {
        ok = archive_write_set_options(zip, "zip:encryption=zipcrypt") == ARCHIVE_OK
             && archive_write_set_passphrase(zip, "secret") == ARCHIVE_OK;
    }
    ok = ok && archive_write_open_filename(zip, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const ZipEntry &item : entries) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.name.toUtf8().constData());
        archive_entry_set_perm(entry, 0644);
        switch (item.kind) {
        case ZipEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.data.size());
            break;
        case ZipEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ZipEntry::Kind::SymbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink_utf8(entry, item.target.toUtf8().constData());
            break;
        case ZipEntry::Kind::CharDevice:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, 0);
            break;
        }
        // Encryption is an option of the whole writer; entries not marked go plain only when
        // none is marked, which is all the tests need.
        ok = archive_write_header(zip, entry) == ARCHIVE_OK;
        if (ok && item.kind == ZipEntry::Kind::File && !item.data.isEmpty())
            ok = archive_write_data(zip, item.data.constData(), item.data.size()) == item.data.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    for (const ZipEntry &item : entries) {
        if (ok && item.kind == ZipEntry::Kind::CharDevice)
            ok = setUnixMode(path, item.name.toUtf8(), S_IFCHR | 0644);
    }
    return ok;
}

QByteArray bitmap(const QByteArray &label, const char *format)
{
    const QByteArray hash = QCryptographicHash::hash(label, QCryptographicHash::Sha1);
    QImage image(275, 116, QImage::Format_RGB32);
    image.fill(QColor(uchar(hash[0]), uchar(hash[1]), uchar(hash[2])));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QList<ZipEntry> minimalSkin(const QString &folder, const QByteArray &mainBytes)
{
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    QList<ZipEntry> entries;
    if (!folder.isEmpty())
        entries << ZipEntry{folder + QLatin1Char('/'), {}, ZipEntry::Kind::Folder, {}, false};
    entries << ZipEntry{prefix + QStringLiteral("main.bmp"), mainBytes, ZipEntry::Kind::File, {}, false}
            << ZipEntry{prefix + QStringLiteral("pledit.txt"),
                        "[Text]\nNormal=#00FF00\nCurrent=#FFFFFF\nNormalBG=#000000\nSelectedBG=#0000FF\n",
                        ZipEntry::Kind::File, {}, false};
    return entries;
}
