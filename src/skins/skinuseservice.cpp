// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skinuseservice.h"

#include "skins/mediaplayer.h"
#include "skins/skincompletion.h"
#include "skins/skininstaller.h"
#include "skins/skintexts.h"
#include "system/sessionbus.h"
#include "system/userhome.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace kv {

SkinUseService::SkinUseService(std::vector<MediaPlayer *> players, const SkinArchiveLimits &limits,
                               const FileCalls &calls)
    : m_players(std::move(players))
    , m_limits(limits)
    , m_calls(calls)
{
}

namespace {
std::atomic<int> s_underWay = 0;
}

bool skinUseUnderWay()
{
    return s_underWay > 0;
}

void SkinUseService::useInBackground(const SkinInspection &inspection, std::function<void(const SkinUseReport &)> done)
{
    ++s_underWay;
    try {
        std::thread([this, inspection, done = std::move(done)] {
            const SkinUseReport report = use(inspection);
            done(report);
            --s_underWay;
        }).detach();
    } catch (const std::system_error &) {
        --s_underWay;
        done(use(inspection));
    }
}

SkinInspection SkinUseService::inspect(const QByteArray &nativePath) const
{
    auto archive = std::make_shared<const SkinArchive>(nativePath, m_limits);
    SkinInspection inspection = archive->inspect();
    if (inspection.usable())
        inspection.archive = std::move(archive);
    return inspection;
}

SkinUseReport SkinUseService::use(const SkinInspection &inspection)
{
    // A bus that keeps silent holds this use once, not at every step.
    const BusErrand errand;
    SkinUseReport report;
    if (!inspection.usable() || !inspection.archive || inspection.archive->skinCount() == 0) {
        report.lines << (inspection.reason.isEmpty() ? SkinTexts::notASkin.arg(inspection.path) : inspection.reason);
        return report;
    }
    for (MediaPlayer *player : m_players) {
        if (!player->isInstalled())
            continue;
        bool gotIt = false;
        bool selected = false;
        bool restartable = false;
        report.lines << useWith(*player, inspection, &gotIt, &selected, &restartable);
        report.anyPlayerGotIt = report.anyPlayerGotIt || gotIt;
        report.anyPlayerSelected = report.anyPlayerSelected || selected;
        if (restartable)
            report.restartOffers << player->name();
    }
    if (report.lines.isEmpty())
        report.lines << SkinTexts::noPlayer;
    else if (inspection.archive->skinCount() > 1 && report.anyPlayerGotIt)
        report.lines.prepend(SkinTexts::packInstalled.arg(inspection.archive->skinCount())
                                 .arg(SkinInstaller::folderNameOf(inspection.skins.value(0).name)));
    return report;
}

QString SkinUseService::restart(const QString &name)
{
    for (MediaPlayer *player : m_players) {
        if (player->name() != name)
            continue;
        QString error;
        // Restarted, with what of its state did not come back in error.
        if (player->isRunning() && player->restart(&error))
            return error.isEmpty() ? SkinTexts::restarted.arg(name) : error;
        return SkinTexts::notRestarted.arg(name, error.isEmpty() ? SkinTexts::notEnded.arg(name) : error);
    }
    return {};
}

QString SkinUseService::displayPath(const QString &path)
{
    const QString home = UserHome::path();
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString SkinUseService::useWith(MediaPlayer &player, const SkinInspection &inspection, bool *gotIt, bool *selected,
                                bool *restartable)
{
    const QString name = player.name();
    const SkinArchive &archive = *inspection.archive;
    const bool pack = archive.skinCount() > 1;
    QString error;
    QString chosen;
    QString chosenNote;
    for (int skin = 0; skin < archive.skinCount(); ++skin) {
        // A skin is named after its own name where the archive gives one (its single folder
        // inside), else after the download.
        const QString ownName = inspection.skins.value(skin).name;
        const QString folderName = pack || !ownName.isEmpty() ? SkinInstaller::folderNameOf(ownName)
                                                              : SkinInstaller::folderName(inspection.path);
        // What the player cannot show without, taken from its own default skin as Winamp
        // took it from its base skin; a skin it cannot show is not installed for it.
        const SkinCompletion completion(player.requiredPictures(), player.defaultSkinFolder(), m_calls);
        QStringList completed;
        bool completable = true;
        QString folder = SkinInstaller::install(
            archive, skin, player.skinsFolder(), folderName, &error, [&](const QString &unpacked) {
                const SkinCompletion::Outcome outcome = completion.complete(unpacked, &completed);
                completable = outcome != SkinCompletion::Outcome::Incomplete;
                return outcome == SkinCompletion::Outcome::Complete;
            }, m_calls);
        // Made into the form the player reads, where that is another.
        if (!folder.isEmpty())
            folder = player.forPlayer(folder, &error);
        if (skin > 0)
            continue;
        if (!completable)
            return SkinTexts::cannotShow.arg(name, completed.join(QStringLiteral("、")));
        if (folder.isEmpty())
            return SkinTexts::notInstalled.arg(name, error);
        chosen = folder;
        if (!completed.isEmpty())
            chosenNote = SkinTexts::completed.arg(name, completed.join(QStringLiteral("、")));
    }
    // Installed is enough for the player to offer it.
    *gotIt = true;
    const QString folder = chosen;
    const QString shown = displayPath(folder);
    QString line;
    if (player.isRunning()) {
        // A running player writes its settings when it ends: an edit of the file now would
        // be lost, unless the player keeps it, so the player itself is told where it can be.
        switch (player.selectInRunningPlayer(folder, &error)) {
        case MediaPlayer::Told::Shown:
            *selected = true;
            line = SkinTexts::shownNow.arg(name);
            break;
        case MediaPlayer::Told::Chosen:
            *selected = true;
            line = SkinTexts::selectedRunning.arg(name);
            // Only the classic interface shows it, after a restart too; its skin list, where
            // it could be picked at once, exists only there.
            // The notice offers a restart with a button of its own, and says so there; the
            // command line has none.
            if (player.showsSkins()) {
                *restartable = player.canRestart();
                line += SkinTexts::pickNow.arg(name, player.skinListHint());
            }
            break;
        case MediaPlayer::Told::NoWay:
            line = SkinTexts::installedOnly.arg(name, shown, player.skinListHint());
            // A player that shows skins and takes one only at its start is offered a restart.
            if (player.showsSkins()) {
                *restartable = player.canRestart();
                if (!*restartable)
                    line += player.whyNoRestart();
            }
            break;
        case MediaPlayer::Told::Failed:
            // A player that failed while it was told (it crashed, or stopped answering) says
            // nothing true of its interface any more.
            return SkinTexts::notSelected.arg(name, shown, error) + chosenNote;
        case MediaPlayer::Told::MayFollow:
            // Not "not selected": the call went out, and a player that wakes carries it out.
            line = SkinTexts::mayFollow.arg(name, shown);
            break;
        }
    } else if (player.selectInSettings(folder, &error)) {
        *selected = true;
        line = SkinTexts::selectedNextStart.arg(name);
    } else {
        line = SkinTexts::notSelected.arg(name, shown, error);
    }
    line += chosenNote;
    if (!player.showsSkins())
        line += player.skinsOffSentence().arg(name, player.classicInterfaceHint());
    return line;
}

} // namespace kv
