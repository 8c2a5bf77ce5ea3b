// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/privateprofile.h"

#include <QByteArrayView>

#include <vector>

namespace kv {

class AnsiScanner;

// The caller's buffer, filled the Win32 way: a cut never splits a character, and the bytes
// between a cut and the end of the buffer are NULs.
class ReturnBuffer
{
public:
    // size must be at least 1.
    ReturnBuffer(char *buffer, DWORD size, const AnsiScanner &scan) : m_buf(buffer), m_size(size), m_scan(scan) {}

    // One value; size - 1 when it was cut short.
    DWORD value(QByteArrayView v) const;
    // Names each ended by a NUL, and one NUL more; size - 2 when the list was cut short.
    DWORD list(const std::vector<QByteArrayView> &items) const;
    // The default where a list was asked for: still ends with two NULs when there is room.
    DWORD defaultList(QByteArrayView def) const;

private:
    char *m_buf;
    DWORD m_size;
    const AnsiScanner &m_scan;
};

} // namespace kv
