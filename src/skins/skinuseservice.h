// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skinarchive.h"
#include "skins/skinuse.h"

#include <vector>

namespace kv {

class MediaPlayer;

// Installs a skin into each installed player and chooses it there, one Chinese line per
// player. The players are ports: real ones in the program, doubles in tests.
class SkinUseService : public SkinUse
{
public:
    explicit SkinUseService(std::vector<MediaPlayer *> players, const SkinArchiveLimits &limits = {});

    SkinInspection inspect(const QString &path) const override;
    SkinUseReport use(const QString &path) override;
    QString restart(const QString &player) override;

    // A path as the user reads it: below the home, as ~/...
    static QString displayPath(const QString &path);

private:
    QString useWith(MediaPlayer &player, const SkinArchive &archive, const QString &folderName, bool *gotIt,
                    bool *restartable);

    std::vector<MediaPlayer *> m_players;
    SkinArchiveLimits m_limits;
};

} // namespace kv
