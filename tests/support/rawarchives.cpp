// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawarchives.h"

#include <QFile>

#include <zlib.h>

namespace {

void put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// RAR 5's variable-length integers: seven bits a byte, the high bit says more follow.
void putVint(QByteArray &b, quint64 v)
{
    do {
        const quint8 low = v & 0x7f;
        v >>= 7;
        b.append(char(low | (v ? 0x80 : 0)));
    } while (v);
}

QByteArray rar5Header(const QByteArray &body)
{
    QByteArray sized;
    putVint(sized, quint64(body.size()));
    sized += body;
    QByteArray header;
    put32(header, crcOf(sized));
    return header + sized;
}

QByteArray rar4Header(quint8 type, quint16 flags, const QByteArray &rest)
{
    QByteArray body;
    body.append(char(type));
    put16(body, flags);
    put16(body, quint16(2 + body.size() + 2 + rest.size()));
    body += rest;
    QByteArray header;
    put16(header, crcOf(body) & 0xffff);
    return header + body;
}

} // namespace

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool writeRawZip(const QString &path, const QList<RawEntry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const RawEntry &entry : entries) {
        const QByteArray name = entry.isDir && !entry.name.endsWith('/') ? entry.name + '/' : entry.name;
        const bool stored = entry.method == 0 || entry.isDir;
        const QByteArray packed = stored ? entry.data : rawDeflate(entry.data);
        const quint16 method = entry.isDir ? 0 : entry.method;
        const quint32 crc = crcOf(entry.data);
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, method);
        put32(out, 0); // time and date
        put32(out, crc);
        put32(out, quint32(packed.size()));
        put32(out, quint32(entry.data.size()));
        put16(out, quint16(name.size()));
        put16(out, quint16(entry.extra.size()));
        out += name + entry.extra + packed;

        put32(central, 0x02014b50);
        put16(central, 20); // made by: MS-DOS, as Windows tools write
        put16(central, 20);
        put16(central, entry.flags);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(packed.size()));
        put32(central, quint32(entry.data.size()));
        put16(central, quint16(name.size()));
        put16(central, quint16(entry.extra.size()));
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, entry.isDir ? 0x10 : 0x20);
        put32(central, offset);
        central += name + entry.extra;
    }
    const quint32 at = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, at);
    put16(out, 0);
    return writeBytes(path, out);
}

QByteArray unicodePathField(const QByteArray &raw, const QString &unicode)
{
    QByteArray data;
    data.append(char(1));
    put32(data, crcOf(raw));
    data += unicode.toUtf8();
    QByteArray field;
    put16(field, 0x7075);
    put16(field, quint16(data.size()));
    return field + data;
}

bool writeRar(const QString &path, const QList<RawEntry> &entries, int version)
{
    QByteArray out;
    if (version == 5) {
        out = QByteArray("Rar!\x1a\x07\x01\x00", 8);
        QByteArray main;
        putVint(main, 1); // main archive header
        putVint(main, 0); // header flags
        putVint(main, 0); // archive flags
        out += rar5Header(main);
        for (const RawEntry &entry : entries) {
            QByteArray file;
            putVint(file, 2); // file header
            // A data area follows (of 0 bytes for a folder, as RAR itself writes them).
            putVint(file, 0x0002);
            putVint(file, entry.isDir ? 0 : quint64(entry.data.size()));
            putVint(file, entry.isDir ? 0x0001 : 0x0004); // folder, or CRC32 present
            putVint(file, quint64(entry.data.size()));
            putVint(file, entry.isDir ? 0x10 : 0x20); // Windows attributes
            if (!entry.isDir)
                put32(file, crcOf(entry.data));
            putVint(file, 0); // stored
            putVint(file, 0); // made on Windows
            putVint(file, quint64(entry.name.size()));
            file += entry.name;
            out += rar5Header(file);
            if (!entry.isDir)
                out += entry.data;
        }
        QByteArray end;
        putVint(end, 5);
        putVint(end, 0);
        putVint(end, 0);
        out += rar5Header(end);
        return writeBytes(path, out);
    }
    out = QByteArray("Rar!\x1a\x07\x00", 7);
    QByteArray main;
    put16(main, 0);
    put32(main, 0);
    out += rar4Header(0x73, 0, main);
    for (const RawEntry &entry : entries) {
        QByteArray rest;
        put32(rest, entry.isDir ? 0 : quint32(entry.data.size())); // packed
        put32(rest, entry.isDir ? 0 : quint32(entry.data.size()));
        rest.append(char(2));                                      // made on Windows
        put32(rest, entry.isDir ? 0 : crcOf(entry.data));
        put32(rest, 0x21); // DOS time: 1980-01-01
        rest.append(char(20));   // version needed
        rest.append(char(0x30)); // stored
        put16(rest, quint16(entry.name.size()));
        put32(rest, entry.isDir ? 0x10 : 0x20);
        rest += entry.name;
        // 0x8000: sizes follow; 0x00e0: a folder.
        out += rar4Header(0x74, quint16(0x8000 | (entry.isDir ? 0x00e0 : 0)), rest);
        if (!entry.isDir)
            out += entry.data;
    }
    out += rar4Header(0x7b, 0x4000, {});
    return writeBytes(path, out);
}
