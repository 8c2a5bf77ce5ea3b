// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// Early skins lack pictures that later players need (Winamp drew the missing parts from its
// built-in base skin): a player that needs them refuses the skin and shows its own. This
// adds what a skin lacks, or holds only as no picture, from the player's own default skin.
class SkinCompletion
{
public:
    // required: the pictures' base names ("cbuttons"); "numbers|nums_ex" for either.
    SkinCompletion(QStringList required, QString defaultSkin);

    // Completes the unpacked skin in folder. *missing gets the names it lacked; false when
    // some of them cannot be added (no default skin, or one without them).
    bool complete(const QString &folder, QStringList *missing) const;

private:
    QStringList m_required;
    QString m_defaultSkin;
};

} // namespace kv
