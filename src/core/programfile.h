// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Tells whether a file runs code when the desktop "opens" it: programs, scripts, launchers,
// installers and packages. The desktop's opener would start such a file (or install it), so
// the panel never hands one over. Both the name and the first bytes decide, each on its own:
// a script named ".txt" is still a script, and an ".exe" is never opened, whatever it holds.
class ProgramFile
{
public:
    // How much of the start of a file is read; enough for every signature used here.
    static constexpr qint64 HeadBytes = 4096;

    // The file at path. A file that cannot be read as a regular file counts as a program:
    // nothing shows that opening it is harmless.
    static bool isProgram(const QString &path);
    // A file of this name that starts with these bytes.
    static bool isProgram(const QString &fileName, const QByteArray &head);
};

} // namespace kv
