// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Sets one key of an INI-style settings file the way a careful hand would: that line is
// changed, every other line stays as it was, and the file is replaced atomically.
class ConfigText
{
public:
    // text with "key=value" in [section]: replaced where the players read it (the key's last
    // line in any copy of the section), else added at the end of the section's last copy,
    // else in a new section at the end. Other copies of the key stay as they were.
    static QByteArray withValue(const QByteArray &text, const QByteArray &section,
                                const QByteArray &key, const QByteArray &value);
    // The raw value of key in [section] that the players read (its last), or null when it is
    // not there.
    static QByteArray valueOf(const QByteArray &text, const QByteArray &section, const QByteArray &key);
    // A string as QSettings writes it into an INI file, readable by Qt 5 and Qt 6 alike.
    static QByteArray settingsString(const QString &value);
    // Reads path safely, sets the key, writes it back atomically. A missing file is created;
    // a read-only one (no write permission, or no write bit at all) is left alone.
    static bool setValue(const QString &path, const QByteArray &section, const QByteArray &key,
                         const QByteArray &value, QString *error);
};

} // namespace kv
