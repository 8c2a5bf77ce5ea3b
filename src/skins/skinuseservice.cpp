// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skinuseservice.h"

#include "skins/mediaplayer.h"
#include "skins/skininstaller.h"
#include "skins/texts.h"

#include <QDir>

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
        bool restartable = false;
        report.lines << useWith(*player, archive, folderName, &gotIt, &restartable);
        report.anyPlayerGotIt = report.anyPlayerGotIt || gotIt;
        if (restartable)
            report.restartOffers << player->name();
    }
    if (report.lines.isEmpty())
        report.lines << SkinTexts::noPlayer;
    return report;
}

QString SkinUseService::restart(const QString &name)
{
    for (MediaPlayer *player : m_players) {
        if (player->name() != name)
            continue;
        QString error;
        if (player->isRunning() && player->restart(&error))
            return SkinTexts::restarted.arg(name);
        return SkinTexts::notRestarted.arg(name, error.isEmpty() ? SkinTexts::notEnded.arg(name) : error);
    }
    return {};
}

QString SkinUseService::displayPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString SkinUseService::useWith(MediaPlayer &player, const SkinArchive &archive, const QString &folderName,
                                bool *gotIt, bool *restartable)
{
    const QString name = player.name();
    QString error;
    const QString skin = player.install(archive, folderName, &error);
    if (skin.isEmpty())
        return SkinTexts::notInstalled.arg(name, error);
    // Installed is enough for the player to offer it.
    *gotIt = true;
    const QString shown = displayPath(skin);
    if (!player.isRunning()) {
        if (!player.selectInSettings(skin, &error))
            return SkinTexts::notSelected.arg(name, shown, error);
        QString line = SkinTexts::selectedNextStart.arg(name);
        if (!player.showsSkins())
            line += SkinTexts::classicOff.arg(name, player.classicInterfaceHint());
        return line;
    }
    // A running player writes its settings when it ends: an edit of the file now would be
    // lost, unless the player keeps it, so the player itself is told where it can be.
    switch (player.selectInRunningPlayer(skin, &error)) {
    case MediaPlayer::RunningChoice::Shown:
        return SkinTexts::shownNow.arg(name);
    case MediaPlayer::RunningChoice::NextStart: {
        QString line = SkinTexts::selectedRunning.arg(name);
        // Only the classic interface shows it, after a restart too.
        if (!player.showsSkins())
            return line + SkinTexts::classicOff.arg(name, player.classicInterfaceHint());
        *restartable = player.canRestart();
        if (*restartable)
            line += SkinTexts::restartOffer.arg(name);
        return line + SkinTexts::pickNow.arg(name, player.skinListHint());
    }
    case MediaPlayer::RunningChoice::NoWay:
        break;
    case MediaPlayer::RunningChoice::Failed:
        return SkinTexts::notSelected.arg(name, shown, error);
    }
    QString line = SkinTexts::installedOnly.arg(name, shown, player.skinListHint());
    if (!player.showsSkins())
        line += SkinTexts::classicOff.arg(name, player.classicInterfaceHint());
    return line;
}

} // namespace kv
