// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kv {

// Where a download is saved, by name: the rules for the name a server or page suggests, which
// may try to hide the file, reach outside the folder or replace a file. No engine here.
class DownloadNames
{
public:
    // The user's download folder, created when missing; never the home folder itself.
    static QString defaultFolder();
    // The path offered first: folder and a cleaned suggested name, numbered ("name (1).wsz")
    // when a file of that name is already there.
    static QString proposedPath(const QString &folder, const QString &suggestedName);
    // The suggested name's last part, without leading dots, control characters or blanks at
    // either end, not too long for a file system (the type kept at the end); "download" when
    // nothing is left.
    static QString safeFileName(const QString &suggestedName);
};

} // namespace kv
