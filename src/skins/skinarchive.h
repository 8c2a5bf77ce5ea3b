// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skinuse.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kv {

class FolderTree;

// What an archive may hold and still be a skin, counted on what really comes out as it is
// read, nested archives included. A classic skin is a few hundred KiB in some thirty files;
// one of flat bitmaps may be ten MiB that pack several hundred times.
struct SkinArchiveLimits
{
    qint64 maxArchiveSize = 16 * 1024 * 1024;
    int maxEntries = 512;
    qint64 maxUnpackedSize = 32 * 1024 * 1024;
    // Unpacked bytes per archive byte, judged only past ratioFloor. A skin of flat bitmaps
    // packs some 350 times with deflate, 5000 with xz and 8000 with bzip2; a file of zeros
    // 400000 times with bzip2. Below that the absolute limit is what stops a bomb.
    qint64 maxRatio = 20000;
    qint64 ratioFloor = maxUnpackedSize / 10;
    // Archives inside the archive: a pack of .wsz files is one level deep.
    int maxNesting = 1;
};

// One downloaded file, opened once (by the bytes of its name), read once within the limits
// and checked; what it holds is kept, so what is written for each player is what was checked.
// Zip, 7z, RAR 4 and 5, tar (plain, gzip, bzip2, xz), told by their content through libarchive.
class SkinArchive
{
public:
    explicit SkinArchive(const QByteArray &nativePath, const SkinArchiveLimits &limits = {});
    explicit SkinArchive(const QString &path, const SkinArchiveLimits &limits = {});
    ~SkinArchive();
    SkinArchive(const SkinArchive &) = delete;
    SkinArchive &operator=(const SkinArchive &) = delete;

    // The verdict, the skins found (in archive order) and their main pictures.
    SkinInspection inspect() const;
    int skinCount() const;
    // Writes the checked files of one skin (its folder's content) into dir, an existing empty
    // folder. Nothing but regular files and folders is ever created.
    bool extractTo(int skin, const QString &dir) const;
    bool extractTo(const QString &dir) const { return extractTo(0, dir); }
    // The same into a folder opened safely; what is made belongs to the tree's owner.
    bool extractTo(int skin, const FolderTree &target) const;

    struct Content;

private:
    std::unique_ptr<Content> m_content;
};

} // namespace kv
