// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skinuseservice.h"

#include "skins/mediaplayer.h"
#include "skins/skincompletion.h"
#include "skins/skininstaller.h"
#include "skins/texts.h"
#include "system/sessionbus.h"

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
        report.lines << useWith(*player, inspection, &gotIt, &selected);
        report.anyPlayerGotIt = report.anyPlayerGotIt || gotIt;
        report.anyPlayerSelected = report.anyPlayerSelected || selected;
    }
    if (report.lines.isEmpty())
        report.lines << SkinTexts::noPlayer;
    else if (inspection.archive->skinCount() > 1 && report.anyPlayerGotIt)
        report.lines.prepend(SkinTexts::packInstalled.arg(inspection.archive->skinCount())
                                 .arg(SkinInstaller::folderNameOf(inspection.skins.value(0).name)));
    return report;
}

QString SkinUseService::useWith(MediaPlayer &player, const SkinInspection &inspection, bool *gotIt, bool *selected)
{
    const QString name = player.name();
    const SkinArchive &archive = *inspection.archive;
    // One skin is named after the download; the skins of a pack after their own names.
    const bool pack = archive.skinCount() > 1;
    QString error;
    QString chosen;
    QString chosenNote;
    for (int skin = 0; skin < archive.skinCount(); ++skin) {
        const QString folderName = pack ? SkinInstaller::folderNameOf(inspection.skins.value(skin).name)
                                        : SkinInstaller::folderName(inspection.path);
        // What the player cannot show without, taken from its own default skin as Winamp
        // took it from its base skin; a skin it cannot show is not installed for it.
        const SkinCompletion completion(player.requiredPictures(), player.defaultSkinFolder());
        QStringList completed;
        bool completable = true;
        const QString folder = SkinInstaller::install(
            archive, skin, player.skinsFolder(), folderName, &error, [&](const QString &unpacked) {
                const SkinCompletion::Outcome outcome = completion.complete(unpacked, &completed);
                completable = outcome != SkinCompletion::Outcome::Incomplete;
                return outcome == SkinCompletion::Outcome::Complete;
            }, m_calls);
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
    line += chosenNote;
    if (!player.showsSkins())
        line += SkinTexts::classicOff.arg(name, player.classicInterfaceHint());
    return line;
}

} // namespace kv
