// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/configtext.h"

#include "skins/skintexts.h"
#include "system/atomicfile.h"
#include "system/homefolder.h"
#include "system/regularfile.h"

#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr qint64 maxSettingsSize = 8 * 1024 * 1024;

// The header of a section, without what follows it: VLC's vlcrc writes "[core] # core program".
QByteArray sectionHeader(const QByteArray &line)
{
    QByteArray trimmed = line.trimmed();
    const qsizetype close = trimmed.indexOf(']');
    if (!trimmed.startsWith('[') || close < 0)
        return {};
    const QByteArray rest = trimmed.mid(close + 1).trimmed();
    return rest.isEmpty() || rest.startsWith('#') ? trimmed.left(close + 1) : QByteArray();
}

bool isSectionLine(const QByteArray &line)
{
    return !sectionHeader(line).isEmpty();
}

bool isKeyLine(const QByteArray &line, const QByteArray &key)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith(key) && trimmed.mid(key.size()).trimmed().startsWith('=');
}

} // namespace

QByteArray ConfigText::withValue(const QByteArray &text, const QByteArray &section,
                                 const QByteArray &key, const QByteArray &value)
{
    QList<QByteArray> lines = text.isEmpty() ? QList<QByteArray>() : text.split('\n');
    // split() leaves an empty last piece after a final newline; keep the file's ending as is.
    const bool endedWithNewline = text.endsWith('\n');
    if (endedWithNewline)
        lines.removeLast();
    const QByteArray header = '[' + section + ']';
    const QByteArray entry = key + '=' + value;

    // Audacious and Qmmp both read the whole file and keep the last value they meet: a section
    // given twice is one section, and of a key given twice the later line counts. So the last
    // line of the key in any copy of the section is the one to change.
    int lastSection = -1;
    int lastSectionEnd = -1;
    int found = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (sectionHeader(lines[i]) != header)
            continue;
        int end = i + 1;
        while (end < lines.size() && !isSectionLine(lines[end]))
            ++end;
        for (int k = i + 1; k < end; ++k) {
            if (isKeyLine(lines[k], key))
                found = k;
        }
        lastSection = i;
        lastSectionEnd = end;
        i = end - 1;
    }
    if (found >= 0) {
        lines[found] = entry;
    } else if (lastSection < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QByteArray();
        lines << header << entry;
    } else {
        // After the section's last line that holds something, before any blank lines.
        int insertAt = lastSectionEnd;
        while (insertAt > lastSection + 1 && lines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        lines.insert(insertAt, entry);
    }
    QByteArray result = lines.join('\n');
    if (endedWithNewline || lastSection < 0 || text.isEmpty())
        result += '\n';
    return result;
}

QByteArray ConfigText::valueOf(const QByteArray &text, const QByteArray &section, const QByteArray &key)
{
    const QByteArray header = '[' + section + ']';
    // The last one, as the players read it.
    bool inSection = false;
    QByteArray value;
    for (const QByteArray &line : text.split('\n')) {
        if (isSectionLine(line))
            inSection = sectionHeader(line) == header;
        else if (inSection && isKeyLine(line, key))
            value = line.mid(line.indexOf('=') + 1).trimmed();
    }
    return value;
}

QByteArray ConfigText::settingsString(const QString &value)
{
    // As QSettings does: backslash escapes for '\\' and '"', \xXXXX for anything outside
    // printable ASCII (and for a hex digit right after such an escape), quotes when the
    // value has a separator or spaces at its ends.
    QByteArray out;
    bool afterHexEscape = false;
    bool needsQuotes = value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    for (const QChar ch : value) {
        const char16_t code = ch.unicode();
        const bool isHexDigit = (code >= '0' && code <= '9') || (code >= 'a' && code <= 'f')
                                || (code >= 'A' && code <= 'F');
        if (code == ';' || code == ',' || code == '=')
            needsQuotes = true;
        if (code == '\\' || code == '"') {
            out += '\\';
            out += char(code);
            afterHexEscape = false;
        } else if (code < 0x20 || code > 0x7e || (afterHexEscape && isHexDigit)) {
            out += "\\x" + QByteArray::number(code, 16);
            afterHexEscape = true;
        } else {
            out += char(code);
            afterHexEscape = false;
        }
    }
    return needsQuotes ? '"' + out + '"' : out;
}

bool ConfigText::setValue(const QString &path, const QByteArray &section, const QByteArray &key,
                          const QByteArray &value, QString *error)
{
    // Reached folder by folder from the home, so that a link cannot lead the write out of it.
    const HomeFolder home;
    UniqueFd folder;
    QByteArray name;
    WriteProblem problem;
    if (!home.locateFile(path, &folder, &name, &problem)) {
        *error = SkinTexts::settingsFailedBecause.arg(path, SkinTexts::reason(problem));
        return false;
    }
    QByteArray text;
    struct stat info {};
    const RegularFile::Status status = RegularFile::readAt(folder.get(), name.constData(), maxSettingsSize, &text, &info);
    if (status != RegularFile::Status::Ok && status != RegularFile::Status::Missing) {
        *error = SkinTexts::settingsUnreadable.arg(path);
        return false;
    }
    // root may write anything; a file without any write bit was still meant to stay.
    if (status == RegularFile::Status::Ok
        && (::faccessat(folder.get(), name.constData(), W_OK, 0) != 0 || (info.st_mode & 0222) == 0)) {
        *error = SkinTexts::settingsReadOnly.arg(path);
        return false;
    }
    if (!AtomicFile::replace(folder.get(), name, withValue(text, section, key, value),
                             status == RegularFile::Status::Ok ? &info : nullptr, home.ownerFor(path))) {
        problem = {WriteProblem::Kind::System, errno, {}};
        *error = SkinTexts::settingsFailedBecause.arg(path, SkinTexts::reason(problem));
        return false;
    }
    error->clear();
    return true;
}

} // namespace kv
