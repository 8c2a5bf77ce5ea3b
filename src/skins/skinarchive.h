// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skinuse.h"

#include <QString>

namespace kv {

class FolderTree;

// What an archive may hold and still be a skin. A classic skin is a few hundred KiB in some
// thirty files; these leave a generous margin.
struct SkinArchiveLimits
{
    qint64 maxArchiveSize = 16 * 1024 * 1024;
    int maxEntries = 512;
    qint64 maxUnpackedSize = 32 * 1024 * 1024;
    // Unpacked bytes per archive byte. Flat-coloured bitmaps pack very well, so the ratio is
    // judged only once more than ratioFloor bytes have come out.
    qint64 maxRatio = 100;
    qint64 ratioFloor = 2 * 1024 * 1024;
};

// A zip archive read through libarchive: whether it is a classic skin, and its files.
class SkinArchive
{
public:
    explicit SkinArchive(const QString &path, const SkinArchiveLimits &limits = {});

    SkinInspection inspect() const;
    // Writes the skin's own files (those of its folder, when it has one) into dir, an
    // existing empty folder. Nothing but regular files and folders is ever created.
    bool extractTo(const QString &dir) const;
    // The same into a folder opened safely; what is made belongs to the tree's owner.
    bool extractTo(const FolderTree &target) const;

private:
    QString m_path;
    SkinArchiveLimits m_limits;
};

} // namespace kv
