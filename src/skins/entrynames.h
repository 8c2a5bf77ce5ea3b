// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kv {

// The names of one archive's entries, decoded from the bytes stored for them. Zips made on
// Chinese Windows store names in the code page of the machine that made them and say
// nothing of it; the code page is decided once for the whole archive, from all its names
// together, by the encoding detectors of uchardet and ICU, never by the process's locale.
class EntryNames
{
public:
    explicit EntryNames(const QList<QByteArray> &rawNames);

    // The name as text, its backslashes still in place: a 0x5C inside a double-byte
    // character is no separator, so names are split only after this.
    QString decode(const QByteArray &raw) const;
    // "UTF-8", "GB18030", "Big5", "Shift_JIS" or "IBM437".
    QByteArray codePage() const { return m_codePage; }

    // A file's own name on disk, readable: what 7z or bsdtar unpacked from a Chinese archive
    // keeps the archive's GBK bytes as its name.
    static QString displayName(const QByteArray &nativeName);

private:
    QByteArray m_codePage;
};

} // namespace kv
