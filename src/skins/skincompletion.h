// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system/atomicfile.h"

#include <QString>
#include <QStringList>

namespace kv {

// Early skins lack pictures that later players need (Winamp drew the missing parts from its
// built-in base skin): a player that needs them refuses the skin and shows its own. This
// adds what a skin lacks, or holds only as no picture, from the player's own default skin.
class SkinCompletion
{
public:
    // required: the pictures' base names ("cbuttons"); "numbers|nums_ex" for either. calls:
    // the writes' system calls.
    SkinCompletion(QStringList required, QString defaultSkin, const FileCalls &calls = FileCalls::real());

    enum class Outcome {
        Complete,     // nothing lacked, or all of it added (on disk)
        Incomplete,   // some cannot be added: no default skin, or one without them
        WriteFailed,  // errno says why
    };
    // Completes the unpacked skin in folder. *missing gets the names it lacked.
    Outcome complete(const QString &folder, QStringList *missing) const;

private:
    QStringList m_required;
    QString m_defaultSkin;
    const FileCalls &m_calls;
};

} // namespace kv
