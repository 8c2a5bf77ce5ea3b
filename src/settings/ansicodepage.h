// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>

namespace kv {

// The "ANSI" code page that the private-profile functions speak: on Linux the code page of
// the user's locale (UTF-8 on most systems, GBK under zh_CN.GBK). Injectable for tests.
class AnsiCodePage
{
public:
    // name: an encoding name Qt understands, e.g. "UTF-8" or "windows-936".
    // A name Qt does not know gives UTF-8.
    explicit AnsiCodePage(QByteArray name);

    // The code page of the current locale, decided once.
    static const AnsiCodePage &system();
    // The encoding name used for a locale's codeset (as nl_langinfo(CODESET) spells it).
    static QByteArray nameForCodeset(const QByteArray &codeset);

    QByteArray name() const { return m_name; }
    // A character the code page cannot hold becomes one '?', as on Windows.
    QByteArray toAnsi(QStringView text) const;
    QString fromAnsi(QByteArrayView bytes) const;
    // Length in bytes of the character that starts with this byte (1 for single-byte pages).
    int charLength(const char *p, const char *end) const;
    bool isDoubleByte() const { return m_doubleByte; }
    bool isUtf8() const { return m_utf8; }

private:
    void probeLeadBytes();

    QByteArray m_name;
    bool m_doubleByte = false;
    bool m_utf8 = false;
    bool m_gb18030 = false;
    std::array<bool, 256> m_lead{};
    std::array<bool, 256> m_trail{};
};

// VB's Trim: removes U+0020 only, not tabs or other blanks.
QString trimSpaces(const QString &text);

} // namespace kv
