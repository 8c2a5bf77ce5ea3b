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
    QString skinListHint() const override;
    QString classicInterfaceHint() const override;
    QStringList requiredPictures() const override;
    QString defaultSkinFolder() const override;

    QString configFolder() const;

private:
    std::optional<bool> busOwnerIsOurs() const;
};

} // namespace kv
