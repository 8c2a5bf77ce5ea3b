// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers shared by the settings tests: real files in a temporary folder.

#include "settings/ansicodepage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace kv::testing {

// Marks a null pointer argument in data tables.
inline const QByteArray Null = QByteArrayLiteral("<null>");
// Marks "no file" in data tables.
inline const QByteArray NoFile = QByteArrayLiteral("<no file>");

inline const char *arg(const QByteArray &b)
{
    return b == Null ? nullptr : b.constData();
}

inline const AnsiCodePage &gbk()
{
    static const AnsiCodePage page("windows-936");
    return page;
}

inline const AnsiCodePage &utf8()
{
    static const AnsiCodePage page("UTF-8");
    return page;
}

inline QByteArray inGbk(const QString &text)
{
    return gbk().toAnsi(text);
}

inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// The file's bytes, or NoFile.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return NoFile;
    return f.readAll();
}

} // namespace kv::testing
