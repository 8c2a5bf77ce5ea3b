// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

namespace kv {

class AnsiCodePage;

// Text scanning that steps over whole characters of the code page, so that a trail byte of a
// double-byte character is never taken for syntax. Blanks are space and tab.
class AnsiScanner
{
public:
    explicit AnsiScanner(const AnsiCodePage &cp) : m_cp(cp) {}

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

    // Length of the character at s[i].
    int charAt(QByteArrayView s, qsizetype i) const;
    qsizetype find(QByteArrayView s, char c) const;
    qsizetype findLast(QByteArrayView s, char c) const;
    QByteArrayView trim(QByteArrayView s) const;
    QByteArrayView trimTrailing(QByteArrayView s) const;
    // ASCII letters match regardless of case; every other character must match exactly.
    bool sameName(QByteArrayView a, QByteArrayView b) const;
    // The longest prefix of whole characters that fits in max bytes.
    qsizetype fitting(QByteArrayView s, qsizetype max) const;
    // One pair of matching quotes around a value is not part of it.
    QByteArrayView unquote(QByteArrayView v) const;

private:
    const AnsiCodePage &m_cp;
};

} // namespace kv
