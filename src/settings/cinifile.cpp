#include "cinifile.h"

#include "ansicodepage.h"
#include "privateprofile.h"

namespace kv {

namespace {

constexpr DWORD ReadBufferSize = 1024;

// One string argument of an ANSI call: converted before the call, converted back into the
// caller's variable after it. The null text goes as a null pointer and stays null.
class AnsiArg
{
public:
    AnsiArg(const AnsiCodePage &cp, const QString &text)
        : m_cp(cp)
        , m_null(text.isNull())
        , m_bytes(cp.toAnsi(text))
    {
    }
    const char *get() const { return m_null ? nullptr : m_bytes.constData(); }
    char *data() { return m_bytes.data(); }
    QString back() const { return m_null ? QString() : m_cp.fromAnsi(m_bytes); }

private:
    const AnsiCodePage &m_cp;
    bool m_null;
    QByteArray m_bytes;
};

} // namespace

CINIFile::CINIFile(const AnsiCodePage &codePage)
    : m_codePage(codePage)
{
}

QString CINIFile::INIFileName() const
{
    return m_iniPath;
}

void CINIFile::setINIFileName(const QString &New_IniPath)
{
    m_iniPath = New_IniPath;
}

void CINIFile::WriteIniKey(QString &strSection, QString &strKey, QString &strValue)
{
    AnsiArg section(m_codePage, strSection), key(m_codePage, strKey), value(m_codePage, strValue);
    AnsiArg path(m_codePage, m_iniPath);
    WritePrivateProfileStringA(section.get(), key.get(), value.get(), path.get(), m_codePage);
    strSection = section.back();
    strKey = key.back();
    strValue = value.back();
    m_iniPath = path.back();
}

QString CINIFile::GetIniKey(QString &strSection, QString &strKey)
{
    const QString spaces(ReadBufferSize, u' ');
    AnsiArg section(m_codePage, strSection), key(m_codePage, strKey), def(m_codePage, QStringLiteral(""));
    AnsiArg buffer(m_codePage, spaces), path(m_codePage, m_iniPath);
    GetPrivateProfileStringA(section.get(), key.get(), def.get(), buffer.data(), ReadBufferSize, path.get(),
                             m_codePage);
    strSection = section.back();
    strKey = key.back();
    m_iniPath = path.back();

    // The buffer holds the value, a NUL and the spaces the call left: trimming the whole
    // buffer leaves spaces at the end of the value in place.
    const QString trimmed = trimSpaces(buffer.back());
    QString result = QStringLiteral("");
    result.reserve(trimmed.size());
    for (QChar c : trimmed)
        if (c != QChar(u'\0'))
            result += c;
    return result;
}

QVariant CINIFile::DelIniKey(QString SectionName, QString KeyWord)
{
    AnsiArg section(m_codePage, SectionName), key(m_codePage, KeyWord), path(m_codePage, m_iniPath);
    WritePrivateProfileStringA(section.get(), key.get(), nullptr, path.get(), m_codePage);
    m_iniPath = path.back();
    return {};
}

QVariant CINIFile::DelIniSec(QString SectionName)
{
    AnsiArg section(m_codePage, SectionName), value(m_codePage, QStringLiteral("")), path(m_codePage, m_iniPath);
    WritePrivateProfileStringA(section.get(), nullptr, value.get(), path.get(), m_codePage);
    m_iniPath = path.back();
    return {};
}

QString CINIFile::JoinPath(QString folder, QString fileName) const
{
    while (folder.endsWith(Separator))
        folder.chop(1);
    while (fileName.startsWith(Separator))
        fileName.remove(0, 1);
    return folder + Separator + fileName;
}

void CINIFile::SetIniFile(QString &folder, QString &fileName)
{
    m_iniPath = JoinPath(folder, fileName);
}

} // namespace kv
