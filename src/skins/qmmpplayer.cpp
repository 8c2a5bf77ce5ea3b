// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/qmmpplayer.h"

#include "skins/configtext.h"
#include "system/playerprocesses.h"
#include "skins/skintexts.h"
#include "system/regularfile.h"
#include "system/userhome.h"
#include "system/waituntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace kv {

namespace {

// Nothing at all without a home: never a folder at the root of the file system.
QString qmmpFolder(const QString &home)
{
    return home.isEmpty() ? QString() : home + QStringLiteral("/.qmmp");
}

} // namespace

QString QmmpPlayer::name() const
{
    return QStringLiteral("Qmmp");
}

bool QmmpPlayer::isInstalled() const
{
    return !QStandardPaths::findExecutable(QStringLiteral("qmmp")).isEmpty();
}

bool QmmpPlayer::isRunning() const
{
    // Qmmp owns no bus name unless its MPRIS plugin is on, and its instance socket is one
    // per user of the machine, whatever the home. What matters is a Qmmp that writes our
    // settings file when it ends: a Qmmp process of ours with the same home.
    const QString home = UserHome::path();
    return PlayerProcesses::anyRunning({QStringLiteral("qmmp"), QStringLiteral("qmmp-1")},
                                       [&home](const QProcessEnvironment &environment) {
                                           return PlayerProcesses::samePlace(
                                               UserHome::path(environment), home);
                                       });
}

QString QmmpPlayer::skinsFolder() const
{
    const QString folder = qmmpFolder(UserHome::path());
    return folder.isEmpty() ? folder : folder + QStringLiteral("/skins");
}

QString QmmpPlayer::settingsFile() const
{
    const QString folder = qmmpFolder(UserHome::path());
    return folder.isEmpty() ? folder : folder + QStringLiteral("/qmmprc");
}

bool QmmpPlayer::showsSkins() const
{
    // Qmmp keeps its interface in [Ui] current_plugin: "skinned" (its default) or "qsui".
    QByteArray settings;
    if (RegularFile::read(settingsFile(), 8 * 1024 * 1024, &settings) != RegularFile::Status::Ok)
        return true;
    const QByteArray plugin = ConfigText::valueOf(settings, "Ui", "current_plugin");
    return plugin.isEmpty() || plugin == "skinned";
}

bool QmmpPlayer::selectInSettings(const QString &skinFolder, QString *error)
{
    return ConfigText::setValue(settingsFile(), "Skinned", "skin_path",
                                ConfigText::settingsString(skinFolder), error);
}

MediaPlayer::Told QmmpPlayer::selectInRunningPlayer(const QString &skinFolder, QString *error)
{
    // Nothing tells a running Qmmp to change its skin, but it keeps a skin_path written
    // meanwhile when it ends, and shows it at its next start.
    return selectInSettings(skinFolder, error) ? Told::Chosen : Told::Failed;
}

bool QmmpPlayer::canRestart() const
{
    return isRunning();
}

bool QmmpPlayer::restart(QString *error)
{
    // Its own quit command, through its instance socket: it saves its settings and playlist,
    // which it does not on a signal.
    QProcess quit;
    quit.setStandardInputFile(QProcess::nullDevice());
    quit.setStandardOutputFile(QProcess::nullDevice());
    quit.setStandardErrorFile(QProcess::nullDevice());
    quit.start(QStringLiteral("qmmp"), {QStringLiteral("--no-start"), QStringLiteral("--quit")});
    const QDeadlineTimer deadline(m_restartTimeoutMs);
    if (!quit.waitForFinished(int(deadline.remainingTime()))) {
        quit.kill();
        quit.waitForFinished(1000);
        *error = SkinTexts::notEnded.arg(name());
        return false;
    }
    if (!waitUntil(deadline, [this] { return !isRunning(); })) {
        *error = SkinTexts::notEnded.arg(name());
        return false;
    }
    *error = SkinTexts::notStarted.arg(name());
    if (!QProcess::startDetached(QStringLiteral("qmmp"), {})
        || !waitUntil(deadline, [this] { return isRunning(); }))
        return false;
    error->clear();
    return true;
}

QString QmmpPlayer::skinListHint() const
{
    return SkinTexts::qmmpSkinList;
}

QString QmmpPlayer::classicInterfaceHint() const
{
    return SkinTexts::qmmpClassicOn;
}

} // namespace kv
