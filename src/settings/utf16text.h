// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kv {

// INI files that start with the UTF-16LE signature FF FE. Their text is handled as UTF-8 in
// between; the conversion keeps every 16-bit unit, so that a lone surrogate survives an edit
// and the rest of the file comes back byte for byte.
class Utf16Text
{
public:
    static constexpr char Signature[] = "\xFF\xFE";

    static bool hasSignature(QByteArrayView file) { return file.startsWith(QByteArrayView(Signature, 2)); }

    // UTF-16LE without the signature to UTF-8. A lone surrogate becomes its own three-byte
    // form; an odd last byte is left out (the caller keeps it).
    static QByteArray toUtf8(QByteArrayView utf16le);
    // Back again; bytes that are not UTF-8 become U+FFFD.
    static QByteArray toUtf16(QByteArrayView utf8);
    // The UTF-8 text of toUtf8 as a string, lone surrogates kept.
    static QString toString(QByteArrayView utf8);
};

} // namespace kv
