// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/returnbuffer.h"

#include "settings/ansiscanner.h"

#include <cstring>

namespace kv {

DWORD ReturnBuffer::value(QByteArrayView v) const
{
    const auto room = qsizetype(m_size) - 1;
    if (v.size() <= room) {
        std::memcpy(m_buf, v.data(), size_t(v.size()));
        m_buf[v.size()] = '\0';
        return DWORD(v.size());
    }
    const qsizetype k = m_scan.fitting(v, room);
    std::memcpy(m_buf, v.data(), size_t(k));
    std::memset(m_buf + k, 0, size_t(m_size) - size_t(k));
    return m_size - 1;
}

DWORD ReturnBuffer::list(const std::vector<QByteArrayView> &items) const
{
    if (m_size < 2) {
        m_buf[0] = '\0';
        return 0;
    }
    qsizetype total = 1;
    for (const auto &s : items)
        total += s.size() + 1;
    if (items.empty())
        total = 2;
    if (total <= qsizetype(m_size)) {
        qsizetype pos = 0;
        for (const auto &s : items) {
            std::memcpy(m_buf + pos, s.data(), size_t(s.size()));
            pos += s.size();
            m_buf[pos++] = '\0';
        }
        if (items.empty())
            m_buf[pos++] = '\0';
        m_buf[pos] = '\0';
        return DWORD(items.empty() ? 0 : total - 1);
    }
    const auto cap = qsizetype(m_size) - 2;
    qsizetype pos = 0;
    for (const auto &s : items) {
        if (pos + s.size() + 1 <= cap) {
            std::memcpy(m_buf + pos, s.data(), size_t(s.size()));
            pos += s.size();
            m_buf[pos++] = '\0';
            continue;
        }
        const qsizetype k = m_scan.fitting(s, cap - pos);
        std::memcpy(m_buf + pos, s.data(), size_t(k));
        pos += k;
        break;
    }
    std::memset(m_buf + pos, 0, size_t(m_size) - size_t(pos));
    return m_size - 2;
}

DWORD ReturnBuffer::defaultList(QByteArrayView def) const
{
    const DWORD n = value(def);
    if (qsizetype(n) == def.size() && def.size() + 2 <= qsizetype(m_size))
        m_buf[n + 1] = '\0';
    return n;
}

} // namespace kv
