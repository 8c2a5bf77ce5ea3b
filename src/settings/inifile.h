// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kv {

class AnsiCodePage;

// Access to the keys of one INI file, through the private-profile functions. Text crosses
// that boundary in the ANSI code page: characters it cannot hold become '?', and the file is
// read and written under the converted names. Nothing is trapped: a failure passes to the
// caller.
class IniFile
{
public:
    explicit IniFile(const AnsiCodePage &codePage);

    // The file's path as the last call used it (in its code-page round trip).
    QString fileName() const;
    void setFileName(const QString &path);
    // Sets the file to folder/fileName with exactly one separator between them.
    void setFile(const QString &folder, const QString &fileName);

    // The value, without leading spaces; the empty text when there is none. A null key lists
    // the section's keys, a null section the sections, run together.
    QString value(const QString &section, const QString &key);
    // A null value deletes the key.
    void setValue(const QString &section, const QString &key, const QString &value);
    void removeKey(const QString &section, const QString &key);
    void removeSection(const QString &section);

private:
    friend struct IniFileTestAccess;
    // The platform's path separator.
    static constexpr QChar Separator = u'/';

    static QString joinPath(QString folder, QString fileName);

    const AnsiCodePage &m_codePage;
    QString m_iniPath;
};

} // namespace kv
