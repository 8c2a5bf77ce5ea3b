// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv {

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
};

// The result of using a skin: one Chinese paragraph per player, or the advice to install one.
struct SkinUseReport
{
    bool anyPlayerGotIt = false;
    QStringList lines;
    // The running players (by name) that got the skin for their next start and can be
    // restarted now to show it: the notice offers each a button, never more.
    QStringList restartOffers;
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
    // Restarts a player a report offered, on the user's word: one Chinese line saying how it
    // went. Bounded like use().
    virtual QString restart(const QString &player)
    {
        Q_UNUSED(player);
        return {};
    }
};

// The players installed on this machine (Audacious, Qmmp, VLC), found afresh on each use.
std::unique_ptr<SkinUse> makeSkinUse();

} // namespace kv
