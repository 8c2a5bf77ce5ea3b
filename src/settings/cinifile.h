#pragma once

#include <QString>
#include <QVariant>

namespace kv {

class AnsiCodePage;

// Access to the keys of one INI file, through the private-profile functions.
// Text crosses that boundary in the ANSI code page; by-reference arguments receive the
// converted-back text. Nothing is trapped: a failure passes to the caller.
class CINIFile
{
public:
    explicit CINIFile(const AnsiCodePage &codePage);

    QString INIFileName() const;
    void setINIFileName(const QString &New_IniPath);

    void WriteIniKey(QString &strSection, QString &strKey, QString &strValue);
    QString GetIniKey(QString &strSection, QString &strKey);
    QVariant DelIniKey(QString SectionName, QString KeyWord);
    QVariant DelIniSec(QString SectionName);

private:
    friend struct CINIFileTestAccess;
    // The platform's path separator.
    static constexpr QChar Separator = u'/';

    QString JoinPath(QString folder, QString fileName) const;
    void SetIniFile(QString &folder, QString &fileName);

    const AnsiCodePage &m_codePage;
    QString m_iniPath;
};

} // namespace kv
