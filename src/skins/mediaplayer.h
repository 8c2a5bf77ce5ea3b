// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kv {

class SkinArchive;

// One media player that uses classic skins, as the skin service needs to know it. The real
// adapters read and write the player's own files and ask the running player; test doubles
// make any step fail.
class MediaPlayer
{
public:
    // What telling a running player came to.
    enum class RunningChoice {
        Shown,     // on its windows now
        NextStart, // chosen, and kept: it shows at the player's next start
        NoWay,     // the player cannot be told
        Failed,    // it could have been told, but was not (the error says why)
    };

    virtual ~MediaPlayer() = default;
    virtual QString name() const = 0;
    virtual bool isInstalled() const = 0;
    // Running for this user's settings: a running player writes its settings when it ends.
    virtual bool isRunning() const = 0;
    virtual QString skinsFolder() const = 0;
    // Puts the skin where the player finds it, in the form it reads; the installed skin's
    // path, or empty with *error set. Folder players unpack it into skinsFolder().
    virtual QString install(const SkinArchive &archive, const QString &name, QString *error);
    // Whether the player's present interface shows skins at all (asked of the running player
    // where it can tell).
    virtual bool showsSkins() const = 0;
    // Chooses the skin in the settings file of a player that is not running.
    virtual bool selectInSettings(const QString &skin, QString *error) = 0;
    // Chooses the skin through the running player.
    virtual RunningChoice selectInRunningPlayer(const QString &skin, QString *error) = 0;
    // Whether the running player can be ended and started again by restart(), to show a skin
    // chosen for its next start.
    virtual bool canRestart() const { return false; }
    // Ends the running player and starts it again with its own state (its playlist, the
    // place in the song, playing again if it played). Only ever on the user's word.
    virtual bool restart(QString *error)
    {
        error->clear();
        return false;
    }
    // Where in the player the user picks a skin, and how to turn its classic interface on,
    // in its own Chinese menu names.
    virtual QString skinListHint() const = 0;
    virtual QString classicInterfaceHint() const = 0;
};

} // namespace kv
