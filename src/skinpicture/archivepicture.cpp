// SPDX-License-Identifier: GPL-3.0-or-later
// Apart from the rest, so that what draws from pictures already read links no archive reader.
#include "skinpicture.h"

#include "skins/skinarchive.h"

namespace kv {

QImage drawMainWindow(const QString &archivePath)
{
    const SkinInspection inspection = SkinArchive(archivePath).inspect();
    // A pack shows its first skin.
    if (!inspection.usable())
        return {};
    return drawMainWindow(inspection.pictures);
}

} // namespace kv
