// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/mediaplayer.h"

namespace kv {

// VLC with its skins2 interface (vlc-plugin-skins2). It loads a classic skin only as an
// archive of lower-case BMP files, listed in its menu from $XDG_DATA_HOME/vlc/skins2/*.wsz,
// and starts with the one in [skins2] skins2-last of $XDG_CONFIG_HOME/vlc/vlcrc. The skin is
// unpacked (and checked) into a folder of ours first; the archive VLC reads is made from it.
// A running VLC rewrites vlcrc when it ends, and nothing on its bus changes its skin.
class VlcPlayer : public MediaPlayer
{
public:
    QString name() const override;
    bool isInstalled() const override;
    bool isRunning() const override;
    QString skinsFolder() const override;
    QString forPlayer(const QString &folder, QString *error) override;
    bool showsSkins() const override;
    bool selectInSettings(const QString &skin, QString *error) override;
    Told selectInRunningPlayer(const QString &skin, QString *error) override;
    QString skinListHint() const override;
    QString classicInterfaceHint() const override;
    QString skinsOffSentence() const override { return SkinTexts::vlcSkinsOff; }
    QStringList requiredPictures() const override;
    // Over its bus (MPRIS): its playlist is read first, it quits and is started again, and
    // the playlist, the place in the song and playing are put back. Offered only when its
    // playlist can be read, so nothing of it is lost.
    bool canRestart() const override;
    QString whyNoRestart() const override;
    bool restart(QString *error) override;
    void setRestartTimeout(int ms) { m_restartTimeoutMs = ms; }

    // Where VLC lists the skins of its menu, and its settings file.
    QString skins2Folder() const;
    QString settingsFile() const;

private:
    // The archive last chosen while VLC ran, for the restart to select once it has ended.
    QString m_chosen;
    mutable QString m_whyNoRestart;
    int m_restartTimeoutMs = 20000;
};

} // namespace kv
