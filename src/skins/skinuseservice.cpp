// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skinuseservice.h"

#include "skins/mediaplayer.h"
#include "skins/skininstaller.h"
#include "skins/texts.h"

#include <utility>

namespace kv {

SkinUseService::SkinUseService(std::vector<MediaPlayer *> players, const SkinArchiveLimits &limits)
    : m_players(std::move(players))
    , m_limits(limits)
{
}

SkinInspection SkinUseService::inspect(const QString &path) const
{
    return SkinArchive(path, m_limits).inspect();
}

SkinUseReport SkinUseService::use(const QString &path)
{
    SkinUseReport report;
    const SkinArchive archive(path, m_limits);
    const SkinInspection inspection = archive.inspect();
    if (inspection.verdict == SkinInspection::Verdict::Refused) {
        report.lines << inspection.refusal;
        return report;
    }
    if (inspection.verdict == SkinInspection::Verdict::NotASkin) {
        report.lines << SkinTexts::notASkin.arg(path);
        return report;
    }
    const QString folderName = SkinInstaller::folderName(path);
    for (MediaPlayer *player : m_players) {
        if (!player->isInstalled())
            continue;
        bool gotIt = false;
        bool selected = false;
        report.lines << useWith(*player, archive, folderName, &gotIt, &selected);
        report.anyPlayerGotIt = report.anyPlayerGotIt || gotIt;
        report.anyPlayerSelected = report.anyPlayerSelected || selected;
    }
    if (report.lines.isEmpty())
        report.lines << SkinTexts::noPlayer;
    return report;
}

QString SkinUseService::useWith(MediaPlayer &player, const SkinArchive &archive,
                                const QString &folderName, bool *gotIt, bool *selected)
{
    const QString name = player.name();
    QString error;
    const QString folder = SkinInstaller::install(archive, player.skinsFolder(), folderName, &error);
    if (folder.isEmpty())
        return SkinTexts::notInstalled.arg(name, error);
    // Installed is enough for the player to offer it.
    *gotIt = true;
    QString line;
    if (player.isRunning()) {
        // A running player writes its settings when it ends: an edit of the file now would
        // be lost, so the player itself is told, or the user is shown where to pick it.
        // Its skin list, where it could be picked at once, exists only in the classic interface.
        switch (player.selectInRunningPlayer(folder, &error)) {
        case MediaPlayer::Told::Chosen:
            *selected = true;
            line = player.showsSkins() ? SkinTexts::selectedRunning.arg(name, player.skinListHint())
                                       : SkinTexts::selectedNextStart.arg(name);
            break;
        case MediaPlayer::Told::NoWay:
            line = SkinTexts::installedOnly.arg(name, folder, player.skinListHint());
            break;
        case MediaPlayer::Told::Failed:
            line = SkinTexts::notSelected.arg(name, folder, error);
            break;
        case MediaPlayer::Told::MayFollow:
            // Not "not selected": the call went out, and a player that wakes carries it out.
            line = SkinTexts::mayFollow.arg(name, folder);
            break;
        }
    } else if (player.selectInSettings(folder, &error)) {
        *selected = true;
        line = SkinTexts::selectedNextStart.arg(name);
    } else {
        line = SkinTexts::notSelected.arg(name, folder, error);
    }
    if (!player.showsSkins())
        line += SkinTexts::classicOff.arg(name, player.classicInterfaceHint());
    return line;
}

} // namespace kv
