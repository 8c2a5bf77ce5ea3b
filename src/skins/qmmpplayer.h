// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/mediaplayer.h"

namespace kv {

// Qmmp: skins in ~/.qmmp/skins, the choice in [Skinned] skin_path of ~/.qmmp/qmmprc (a Qt
// settings file). It offers no way to be told while it runs.
class QmmpPlayer : public MediaPlayer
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
    QString skinListHint() const override;
    QString classicInterfaceHint() const override;

    QString settingsFile() const;

private:
    // How long a restart waits for the player to end and to be back.
    int m_restartTimeoutMs = 10000;
};

} // namespace kv
