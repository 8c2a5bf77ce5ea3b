// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ansiscanner.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace kv {

class AnsiCodePage;

// The text of an INI file and its edits, in memory, without any I/O. Positions are byte offsets
// into the text; views point into it.
//
// A header is a line whose first non-blank character is '[' and that has a ']'; its name is the
// text up to the last ']', trimmed. Sections run to the next header, so keys after a line that
// starts with '[' but has no ']' stay in the section above. A line whose first non-blank
// character is ';' is a comment; any other line with an '=' is a key, its name before the first
// '=' and its value after it, both trimmed.
//
// Lookups look at no more of the text than they must: headers are found with memchr, and only
// the lines of the section asked for are taken apart. Nothing is allocated per line.
class ProfileText
{
public:
    struct Section
    {
        qsizetype header = -1; // start of the header line; -1 for the part before the first header
        qsizetype body = 0;    // first byte after the header line
        qsizetype end = 0;     // start of the next header line, or the end of the text
    };

    struct Line
    {
        qsizetype start = 0;
        qsizetype contentEnd = 0; // where the line terminator starts
        qsizetype end = 0;        // after the terminator
    };

    struct Entry
    {
        Line line;
        QByteArrayView name;
        QByteArrayView value;
    };

    ProfileText(QByteArrayView text, const AnsiCodePage &cp);

    const AnsiScanner &scan() const { return m_scan; }

    // Only the first of sections with the same name counts; the empty name is the part before
    // the first header. name must be trimmed.
    std::optional<Section> findSection(QByteArrayView name) const;
    // The first of keys with the same name counts. key must be trimmed.
    std::optional<Entry> findKey(const Section &section, QByteArrayView key) const;
    // Names of all headers, in file order, the empty ones left out.
    std::vector<QByteArrayView> sectionNames() const;
    // Names of the keys of a section as stored, the empty ones left out.
    std::vector<QByteArrayView> keyNames(const Section &section) const;

    // The text after WritePrivateProfileString(app, key, value); the text itself when nothing
    // changes. app and key must be trimmed; a null key deletes the section, a null value the key.
    QByteArray edited(QByteArrayView app, const char *key, const char *value) const;

private:
    struct Header
    {
        Line line;
        QByteArrayView name;
    };

    Line lineAt(qsizetype pos) const;
    bool atLineStart(qsizetype pos) const;
    // The header's name when the line holding '[' at pos is one.
    std::optional<QByteArrayView> headerName(qsizetype bracket, qsizetype contentEnd) const;
    // The first header at or after pos.
    std::optional<Header> nextHeader(qsizetype pos) const;
    std::optional<Entry> entryOf(const Line &line) const;
    QByteArray eol() const;

    QByteArrayView m_text;
    AnsiScanner m_scan;
    qsizetype m_bodyStart = 0;
};

} // namespace kv
