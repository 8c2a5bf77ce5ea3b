// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace kv {

class SkinArchive;

// Puts a skin into a player's skin folder as a folder of its own. It is unpacked beside its
// place and renamed into it, so a failure leaves nothing half-made; the same skin again
// (the same files), whatever its name, reuses its folder, another skin of the same name gets
// a numbered one, and nothing that is already there is ever overwritten.
class SkinInstaller
{
public:
    // Runs on the unpacked folder before it is put in place (to complete it for a player);
    // false gives up.
    using Preparation = std::function<bool(const QString &unpacked)>;

    // Skin number `skin` of the archive, from what the archive checked. The folder the skin
    // is in, or an empty string with *error set.
    static QString install(const SkinArchive &archive, int skin, const QString &skinsFolder, const QString &name,
                           QString *error, const Preparation &prepare = {});
    static QString install(const SkinArchive &archive, const QString &skinsFolder, const QString &name,
                           QString *error)
    {
        return install(archive, 0, skinsFolder, name, error);
    }
    // The folder name for a downloaded file: its name without the extension.
    static QString folderName(const QString &downloadPath);
    // The folder name for a skin of a pack, from its own name.
    static QString folderNameOf(const QString &skinName);
};

} // namespace kv
