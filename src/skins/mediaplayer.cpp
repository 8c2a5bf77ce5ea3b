// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/mediaplayer.h"

#include "skins/skininstaller.h"

namespace kv {

QString MediaPlayer::install(const SkinArchive &archive, const QString &name, QString *error)
{
    return SkinInstaller::install(archive, skinsFolder(), name, error);
}

} // namespace kv
