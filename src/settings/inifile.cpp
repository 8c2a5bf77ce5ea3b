// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/inifile.h"

#include "settings/ansicodepage.h"
#include "settings/privateprofile.h"

namespace kv {

namespace {

// Reads and changes one INI file by turning each text into code-page bytes, passing those to the
// private-profile functions and storing the path as it comes back from the conversion. A file must
// be set before keys are used. Deleting goes through the same write function as setting, told
// apart by which argument is a null pointer.
constexpr DWORD ReadBufferSize = 1024;

// One string argument of an ANSI call: converted before the call, and back after it. The
// null text goes as a null pointer and stays null.
class AnsiArg
{
public:
    AnsiArg(const AnsiCodePage &cp, const QString &text)
        : m_cp(cp)
        , m_null(text.isNull())
        , m_bytes(cp.toAnsi(text))
    {
    }
    // The pointer belongs to this object, so the argument must live until the call returns.
    const char *get() const { return m_null ? nullptr : m_bytes.constData(); }
    char *data() { return m_bytes.data(); }
    // Converts the full array, NULs included, so what a call wrote through data() comes back with
    // everything behind it.
    QString back() const { return m_null ? QString() : m_cp.fromAnsi(m_bytes); }

private:
    const AnsiCodePage &m_cp;
    // Kept apart from the bytes, which cannot tell a null text from an empty one.
    bool m_null;
    QByteArray m_bytes;
};

} // namespace

// Only a reference is kept: the code page must outlive this object.
IniFile::IniFile(const AnsiCodePage &codePage)
    : m_codePage(codePage)
{
}

QString IniFile::fileName() const
{
    return m_iniPath;
}

void IniFile::setFileName(const QString &path)
{
    m_iniPath = path;
}

void IniFile::setFile(const QString &folder, const QString &fileName)
{
    m_iniPath = joinPath(folder, fileName);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const AnsiArg sectionArg(m_codePage, section), keyArg(m_codePage, key), valueArg(m_codePage, value);
    const AnsiArg path(m_codePage, m_iniPath);
    WritePrivateProfileStringA(sectionArg.get(), keyArg.get(), valueArg.get(), path.get(), m_codePage);
    m_iniPath = path.back();
}

QString IniFile::value(const QString &section, const QString &key)
{
    // Sizes the buffer to the length given to the call, one byte for each space.
    const QString spaces(ReadBufferSize, u' ');
    const AnsiArg sectionArg(m_codePage, section), keyArg(m_codePage, key), def(m_codePage, QStringLiteral(""));
    AnsiArg buffer(m_codePage, spaces);
    const AnsiArg path(m_codePage, m_iniPath);
    GetPrivateProfileStringA(sectionArg.get(), keyArg.get(), def.get(), buffer.data(), ReadBufferSize, path.get(),
                             m_codePage);
    m_iniPath = path.back();

    // The buffer holds the value, a NUL and the spaces the call left: trimming the whole
    // buffer leaves spaces at the end of the value in place.
    const QString trimmed = trimSpaces(buffer.back());
    QString result = QStringLiteral("");
    result.reserve(trimmed.size());
    // For the value "ab " the buffer starts with a, b, space, NUL; the NUL shields that last space
    // from the trim and is dropped here.
    for (QChar c : trimmed)
        if (c != QChar(u'\0'))
            result += c;
    return result;
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    const AnsiArg sectionArg(m_codePage, section), keyArg(m_codePage, key), path(m_codePage, m_iniPath);
    // A null key would go out as a null pointer, the form removeSection() uses for a whole
    // section.
    WritePrivateProfileStringA(sectionArg.get(), keyArg.get(), nullptr, path.get(), m_codePage);
    m_iniPath = path.back();
}

void IniFile::removeSection(const QString &section)
{
    const AnsiArg sectionArg(m_codePage, section), value(m_codePage, QStringLiteral("")), path(m_codePage, m_iniPath);
    WritePrivateProfileStringA(sectionArg.get(), nullptr, value.get(), path.get(), m_codePage);
    m_iniPath = path.back();
}

QString IniFile::joinPath(QString folder, QString fileName)
{
    while (folder.endsWith(Separator))
        folder.chop(1);
    while (fileName.startsWith(Separator))
        fileName.remove(0, 1);
    // "/a//" and "/b" give "/a/b"; an empty folder gives a path from the root, "/b".
    return folder + Separator + fileName;
}

} // namespace kv
