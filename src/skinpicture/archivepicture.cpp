// SPDX-License-Identifier: GPL-3.0-or-later
// Apart from the rest, so that what draws from pictures already read links no archive reader.
#include "skinpicture/skinpicture.h"

#include "skins/skinarchive.h"

namespace kv {

namespace {

QImage drawFirstSkin(const SkinArchive &archive)
{
    const SkinInspection inspection = archive.inspect();
    // A pack shows its first skin.
    if (!inspection.usable())
        return {};
    return drawMainWindow(inspection.pictures);
}

} // namespace

QImage drawMainWindow(const QByteArray &nativePath)
{
    return drawFirstSkin(SkinArchive(nativePath));
}

QImage drawMainWindow(const QString &archivePath)
{
    return drawFirstSkin(SkinArchive(archivePath));
}

} // namespace kv
