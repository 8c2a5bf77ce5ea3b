// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skintexts.h"

#include <QString>
#include <QStringList>

namespace kv {

// One media player that uses classic skins, as the skin service needs to know it. The real
// adapters read and write the player's own files and ask the running player; test doubles
// make any step fail.
class MediaPlayer
{
public:
    virtual ~MediaPlayer() = default;
    virtual QString name() const = 0;
    virtual bool isInstalled() const = 0;
    // Running for this user's settings: a running player writes its settings when it ends.
    virtual bool isRunning() const = 0;
    virtual QString skinsFolder() const = 0;
    // What the player reads, made from a skin installed into skinsFolder(): the path to
    // choose, or empty with *error set. Most players read the folder itself.
    virtual QString forPlayer(const QString &folder, QString *error)
    {
        error->clear();
        return folder;
    }
    // Whether the player's present interface shows skins at all.
    virtual bool showsSkins() const = 0;
    // Chooses the skin in the settings file of a player that is not running.
    virtual bool selectInSettings(const QString &skinFolder, QString *error) = 0;
    // How telling a running player ended.
    enum class Told {
        Shown,       // it took the skin and shows it on its windows now
        Chosen,      // it took the skin, and shows it at its next start
        NoWay,       // it has no way to be told
        Failed,      // it was not told, or refused (*error says why)
        MayFollow,   // asked, with no answer in time: it may still take it when it answers again
    };
    // Chooses the skin through a running player.
    virtual Told selectInRunningPlayer(const QString &skinFolder, QString *error) = 0;
    // Whether the running player can be ended and started again by restart(), to show a skin
    // chosen for its next start.
    virtual bool canRestart() const { return false; }
    // Why a running player that could show the skin after a restart cannot be restarted
    // (after canRestart() said no); empty when there is nothing to tell.
    virtual QString whyNoRestart() const { return {}; }
    // Ends the running player and starts it again with its own state (its playlist, the
    // place in the song, playing again if it played). Only ever on the user's word. True once
    // it runs again; *error then says what of its state did not come back, if anything.
    virtual bool restart(QString *error)
    {
        error->clear();
        return false;
    }
    // Where in the player the user picks a skin, and how to turn its classic interface on,
    // in its own Chinese menu names.
    virtual QString skinListHint() const = 0;
    virtual QString classicInterfaceHint() const = 0;
    // The sentence (%1 the name, %2 the hint) for an interface that shows no skins, naming the
    // interfaces as the player does.
    virtual QString skinsOffSentence() const { return SkinTexts::classicOff; }
    // The pictures (base names; "a|b" for either) without which the player refuses a skin and
    // shows its own instead; empty for a player that fills any gap itself.
    virtual QStringList requiredPictures() const { return {}; }
    // The player's own default skin on this machine, to complete a skin from; empty if none.
    virtual QString defaultSkinFolder() const { return {}; }
};

} // namespace kv
