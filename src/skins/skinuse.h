// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv {

// A skin's pictures (BMP, PNG) as stored in its folder, by their name in lower case
// ("titlebar.bmp"): what its main window is drawn from.
using SkinPictures = QHash<QString, QByteArray>;

// What a finished download is, as far as skins go.
struct SkinInspection
{
    enum class Verdict {
        NotASkin, // not a zip, a damaged one, or a zip without a main window picture
        Skin,     // a classic skin that can be installed
        Refused,  // a zip that would be a skin but is hostile (traversal, bomb, links, ...)
    };
    Verdict verdict = Verdict::NotASkin;
    QString refusal;    // for Refused: one Chinese sentence saying why
    QByteArray preview; // for Skin: the main window picture as stored (BMP or PNG bytes)
    SkinPictures pictures; // for Skin: all of its pictures
};

// The result of using a skin: one Chinese line per player, or the advice to install one.
struct SkinUseReport
{
    bool anyPlayerGotIt = false; // installed into at least one player
    QStringList lines;
    bool anyPlayerSelected = false; // chosen in at least one player
};

// Recognises downloaded skins and hands them to the media players that use classic skins.
// Both calls are bounded: they read at most the archive's limits and wait on no player for
// more than a short deadline.
class SkinUse
{
public:
    virtual ~SkinUse() = default;
    virtual SkinInspection inspect(const QString &path) const = 0;
    virtual SkinUseReport use(const QString &path) = 0;
};

// The players installed on this machine (Audacious, Qmmp), found afresh on each use.
std::unique_ptr<SkinUse> makeSkinUse();

} // namespace kv
