// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/qmmpplayer.h"

#include "skins/configtext.h"
#include "system/playerprocesses.h"
#include "skins/texts.h"
#include "system/regularfile.h"
#include "system/userhome.h"

#include <QDir>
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

MediaPlayer::Told QmmpPlayer::selectInRunningPlayer(const QString &, QString *error)
{
    error->clear();
    return Told::NoWay;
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
