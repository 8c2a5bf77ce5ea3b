// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ansiscanner.h"

#include "settings/ansicodepage.h"

namespace kv {

int AnsiScanner::charAt(QByteArrayView s, qsizetype i) const
{
    if (static_cast<unsigned char>(s[i]) < 0x80)
        return 1;
    return m_cp.charLength(s.data() + i, s.data() + s.size());
}

qsizetype AnsiScanner::find(QByteArrayView s, char c) const
{
    for (qsizetype i = 0; i < s.size(); i += charAt(s, i))
        if (s[i] == c)
            return i;
    return -1;
}

qsizetype AnsiScanner::findLast(QByteArrayView s, char c) const
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < s.size(); i += charAt(s, i))
        if (s[i] == c)
            found = i;
    return found;
}

QByteArrayView AnsiScanner::trim(QByteArrayView s) const
{
    qsizetype a = 0;
    while (a < s.size() && isBlank(s[a]))
        ++a;
    return trimTrailing(s.sliced(a));
}

QByteArrayView AnsiScanner::trimTrailing(QByteArrayView s) const
{
    qsizetype end = 0;
    for (qsizetype i = 0; i < s.size();) {
        const int n = charAt(s, i);
        if (n > 1 || !isBlank(s[i]))
            end = i + n;
        i += n;
    }
    return s.first(end);
}

bool AnsiScanner::sameName(QByteArrayView a, QByteArrayView b) const
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size();) {
        const int n = charAt(a, i);
        if (n != charAt(b, i))
            return false;
        if (n == 1) {
            if (asciiLower(a[i]) != asciiLower(b[i]))
                return false;
        } else if (a.sliced(i, n) != b.sliced(i, n)) {
            return false;
        }
        i += n;
    }
    return true;
}

qsizetype AnsiScanner::fitting(QByteArrayView s, qsizetype max) const
{
    qsizetype i = 0;
    while (i < s.size()) {
        const int n = charAt(s, i);
        if (i + n > max)
            break;
        i += n;
    }
    return i;
}

QByteArrayView AnsiScanner::unquote(QByteArrayView v) const
{
    if (v.size() < 2 || (v[0] != '"' && v[0] != '\''))
        return v;
    qsizetype last = 0;
    for (qsizetype i = 0; i < v.size(); i += charAt(v, i))
        last = i;
    if (last == v.size() - 1 && v[last] == v[0])
        return v.sliced(1, v.size() - 2);
    return v;
}

} // namespace kv
