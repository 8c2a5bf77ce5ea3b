// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profiletext.h"

#include "settings/ansicodepage.h"

#include <cstring>

namespace kv {

ProfileText::ProfileText(QByteArrayView text, const AnsiCodePage &cp)
    : m_text(text)
    , m_scan(cp)
{
    // Notepad's UTF-8 signature would hide the first header.
    if (cp.isUtf8() && text.startsWith("\xEF\xBB\xBF"))
        m_bodyStart = 3;
}

ProfileText::Line ProfileText::lineAt(qsizetype pos) const
{
    const char *d = m_text.data();
    const qsizetype size = m_text.size();
    qsizetype i = pos;
    while (i < size && d[i] != '\r' && d[i] != '\n')
        ++i;
    Line line{pos, i, i};
    if (i < size)
        line.end = i + ((d[i] == '\r' && i + 1 < size && d[i + 1] == '\n') ? 2 : 1);
    return line;
}

// Only blanks between the line's start and pos. Line terminators and blanks are never trail
// bytes of a double-byte character, so the byte before them ends a character.
bool ProfileText::atLineStart(qsizetype pos) const
{
    qsizetype j = pos;
    while (j > m_bodyStart && AnsiScanner::isBlank(m_text[j - 1]))
        --j;
    return j == m_bodyStart || m_text[j - 1] == '\n' || m_text[j - 1] == '\r';
}

std::optional<QByteArrayView> ProfileText::headerName(qsizetype bracket, qsizetype contentEnd) const
{
    const QByteArrayView rest = m_text.sliced(bracket + 1, contentEnd - bracket - 1);
    const qsizetype close = m_scan.findLast(rest, ']');
    if (close < 0)
        return std::nullopt;
    return m_scan.trim(rest.first(close));
}

std::optional<ProfileText::Header> ProfileText::nextHeader(qsizetype pos) const
{
    const char *d = m_text.data();
    const qsizetype size = m_text.size();
    while (pos < size) {
        const auto *hit = static_cast<const char *>(std::memchr(d + pos, '[', size_t(size - pos)));
        if (!hit)
            return std::nullopt;
        const qsizetype bracket = hit - d;
        if (!atLineStart(bracket)) {
            pos = bracket + 1;
            continue;
        }
        Line line = lineAt(bracket);
        if (const auto name = headerName(bracket, line.contentEnd)) {
            while (line.start > m_bodyStart && AnsiScanner::isBlank(d[line.start - 1]))
                --line.start;
            return Header{line, *name};
        }
        pos = line.end;
    }
    return std::nullopt;
}

std::optional<ProfileText::Section> ProfileText::findSection(QByteArrayView name) const
{
    if (name.isEmpty()) {
        const auto next = nextHeader(m_bodyStart);
        return Section{-1, m_bodyStart, next ? next->line.start : m_text.size()};
    }
    // The hot loop of a lookup: one memchr per '[', and a look at the bytes around it. Most
    // headers differ from the name in their first byte, which rules them out before the line is
    // taken apart; a byte that differs even without case cannot belong to a match.
    const char *const d = m_text.data();
    const char *const end = d + m_text.size();
    const char *const body = d + m_bodyStart;
    const char first = AnsiScanner::asciiLower(name[0]);
    for (const char *p = body; p < end; ++p) {
        p = static_cast<const char *>(std::memchr(p, '[', size_t(end - p)));
        if (!p)
            break;
        const char *start = p;
        while (start > body && AnsiScanner::isBlank(start[-1]))
            --start;
        if (start != body && start[-1] != '\n' && start[-1] != '\r')
            continue;
        const char *n = p + 1;
        while (n < end && AnsiScanner::isBlank(*n))
            ++n;
        if (n == end || AnsiScanner::asciiLower(*n) != first)
            continue;
        const Line line = lineAt(p - d);
        const auto headerText = headerName(p - d, line.contentEnd);
        if (!headerText || !m_scan.sameName(*headerText, name))
            continue;
        const auto next = nextHeader(line.end);
        return Section{start - d, line.end, next ? next->line.start : m_text.size()};
    }
    return std::nullopt;
}

std::optional<ProfileText::Entry> ProfileText::entryOf(const Line &line) const
{
    const QByteArrayView t = m_scan.trim(m_text.sliced(line.start, line.contentEnd - line.start));
    if (t.isEmpty() || t[0] == ';')
        return std::nullopt;
    const qsizetype eq = m_scan.find(t, '=');
    if (eq < 0)
        return std::nullopt;
    return Entry{line, m_scan.trim(t.first(eq)), m_scan.trim(t.sliced(eq + 1))};
}

std::optional<ProfileText::Entry> ProfileText::findKey(const Section &section, QByteArrayView key) const
{
    if (key.isEmpty())
        return std::nullopt;
    for (qsizetype pos = section.body; pos < section.end;) {
        const Line line = lineAt(pos);
        pos = line.end;
        // Cheap test first: the line's first non-blank byte against the key's.
        qsizetype i = line.start;
        while (i < line.contentEnd && AnsiScanner::isBlank(m_text[i]))
            ++i;
        if (i == line.contentEnd || AnsiScanner::asciiLower(m_text[i]) != AnsiScanner::asciiLower(key[0]))
            continue;
        const auto entry = entryOf(line);
        if (entry && m_scan.sameName(entry->name, key))
            return entry;
    }
    return std::nullopt;
}

std::vector<QByteArrayView> ProfileText::sectionNames() const
{
    std::vector<QByteArrayView> names;
    for (auto h = nextHeader(m_bodyStart); h; h = nextHeader(h->line.end))
        if (!h->name.isEmpty())
            names.push_back(h->name);
    return names;
}

std::vector<QByteArrayView> ProfileText::keyNames(const Section &section) const
{
    std::vector<QByteArrayView> names;
    for (qsizetype pos = section.body; pos < section.end;) {
        const Line line = lineAt(pos);
        pos = line.end;
        if (const auto entry = entryOf(line); entry && !entry->name.isEmpty())
            names.push_back(entry->name);
    }
    return names;
}

// The file's own line end, taken from its first line; CR LF, as Windows writes, for a file
// that has none yet.
QByteArray ProfileText::eol() const
{
    const Line first = lineAt(m_bodyStart);
    if (first.end == first.contentEnd)
        return "\r\n";
    return m_text.sliced(first.contentEnd, first.end - first.contentEnd).toByteArray();
}

QByteArray ProfileText::edited(QByteArrayView app, const char *key, const char *value) const
{
    const QByteArray data = m_text.toByteArray();
    const std::optional<Section> section = findSection(app);
    if (!key) {
        if (!section)
            return data;
        const qsizetype from = section->header >= 0 ? section->header : m_bodyStart;
        return QByteArray(data).remove(from, section->end - from);
    }

    const QByteArrayView keyName = m_scan.trim(key);
    const std::optional<Entry> entry = section ? findKey(*section, keyName) : std::nullopt;
    if (!value) {
        if (!entry)
            return data;
        return QByteArray(data).remove(entry->line.start, entry->line.end - entry->line.start);
    }

    const QByteArray newEol = eol();
    const QByteArray line = (entry ? entry->name : keyName).toByteArray() + '=' + value;
    if (entry)
        return QByteArray(data).replace(entry->line.start, entry->line.contentEnd - entry->line.start, line);

    if (section) {
        // After the last line of the section that is not blank, so that blank lines between
        // sections stay where they are.
        std::optional<Line> last;
        for (qsizetype pos = section->header >= 0 ? section->header : m_bodyStart; pos < section->end;) {
            const Line l = lineAt(pos);
            pos = l.end;
            if (!m_scan.trim(m_text.sliced(l.start, l.contentEnd - l.start)).isEmpty())
                last = l;
        }
        if (!last)
            return QByteArray(data).insert(m_bodyStart, line + newEol);
        if (last->end > last->contentEnd)
            return QByteArray(data).insert(last->end, line + newEol);
        return QByteArray(data).insert(last->end, newEol + line + newEol);
    }

    QByteArray out = data;
    if (out.size() > m_bodyStart && !out.endsWith('\n') && !out.endsWith('\r'))
        out += newEol;
    out += '[' + app.toByteArray() + ']' + newEol + line + newEol;
    return out;
}

} // namespace kv
