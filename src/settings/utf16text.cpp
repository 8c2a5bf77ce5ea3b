// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/utf16text.h"

#include <vector>

namespace kv {

namespace {

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes the UTF-8 of toUtf8 into 16-bit units, handing each to put. Surrogates written on
// their own come back as single units.
template<typename Put>
void decode(QByteArrayView s, Put put)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const qsizetype n = s.size();
    const auto cont = [&](qsizetype i) { return i < n && (p[i] & 0xC0) == 0x80; };
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        char32_t c = 0xFFFD;
        int len = 1;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            c = char32_t(b & 0x1F) << 6 | (p[i + 1] & 0x3F);
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            c = char32_t(b & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
            len = 3;
            if (c < 0x800)
                c = 0xFFFD, len = 1;
        } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            c = char32_t(b & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6
                | (p[i + 3] & 0x3F);
            len = 4;
            if (c < 0x10000 || c > 0x10FFFF)
                c = 0xFFFD, len = 1;
        }
        i += len;
        if (c >= 0x10000) {
            put(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            put(char16_t(c));
        }
    }
}

} // namespace

QByteArray Utf16Text::toUtf8(QByteArrayView utf16le)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf16le.data());
    const qsizetype units = utf16le.size() / 2;
    QByteArray out;
    out.reserve(units + units / 2);
    const auto unit = [&](qsizetype i) { return char16_t(p[2 * i] | p[2 * i + 1] << 8); };
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            appendUtf8(out, 0x10000 + (char32_t(u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

QByteArray Utf16Text::toUtf16(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size() * 2);
    decode(utf8, [&](char16_t u) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    });
    return out;
}

QString Utf16Text::toString(QByteArrayView utf8)
{
    QString out;
    out.reserve(utf8.size());
    decode(utf8, [&](char16_t u) { out += QChar(u); });
    return out;
}

} // namespace kv
