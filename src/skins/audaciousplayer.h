// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/mediaplayer.h"

#include <optional>

namespace kv {

// Audacious: skins in $XDG_DATA_HOME/audacious/Skins, the choice in [skins] skin= of
// $XDG_CONFIG_HOME/audacious/config, and while it runs, its own D-Bus interface.
class AudaciousPlayer : public MediaPlayer
{
public:
    QString name() const override;
    bool isInstalled() const override;
    bool isRunning() const override;
    QString skinsFolder() const override;
    bool showsSkins() const override;
    bool selectInSettings(const QString &skinFolder, QString *error) override;
    Told selectInRunningPlayer(const QString &skinFolder, QString *error) override;
    bool canRestart() const override;
    bool restart(QString *error) override;
    void setRestartTimeout(int ms) { m_restartTimeoutMs = ms; }
    QString skinListHint() const override;
    QString classicInterfaceHint() const override;
    QStringList requiredPictures() const override;
    QString defaultSkinFolder() const override;

    QString configFolder() const;

    // The interface a running Audacious uses, as it answers on its bus. It runs in GTK mode
    // (Debian's default) or in Qt mode (-Q, or use_qt in its config), each with its own pair
    // of interfaces: the classic one and the other.
    struct Interface
    {
        bool qt = false;
        bool classic = false;
    };
    static std::optional<Interface> runningInterface();

private:
    // How long a restart waits for the player to end and to be back.
    int m_restartTimeoutMs = 10000;
    std::optional<bool> busOwnerIsOurs() const;
};

} // namespace kv
