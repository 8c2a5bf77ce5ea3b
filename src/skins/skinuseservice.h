// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skinarchive.h"
#include "skins/skinuse.h"

#include <vector>

namespace kv {

class MediaPlayer;

// Installs a skin (or each skin of a pack) into each installed player and chooses it (the
// first) there, one Chinese line per player. The players are ports: real ones in the
// program, doubles in tests.
class SkinUseService : public SkinUse
{
public:
    explicit SkinUseService(std::vector<MediaPlayer *> players, const SkinArchiveLimits &limits = {});

    SkinInspection inspect(const QByteArray &nativePath) const override;
    SkinUseReport use(const SkinInspection &inspection) override;
    QString restart(const QString &player) override;

    // A path as the user reads it: below the home, as ~/...
    static QString displayPath(const QString &path);
    void useInBackground(const SkinInspection &inspection, std::function<void(const SkinUseReport &)> done) override;

private:
    QString useWith(MediaPlayer &player, const SkinInspection &inspection, bool *gotIt, bool *selected,
                    bool *restartable);

    std::vector<MediaPlayer *> m_players;
    SkinArchiveLimits m_limits;
};

} // namespace kv
