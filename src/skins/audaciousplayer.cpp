// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/audaciousplayer.h"

#include "skins/configtext.h"
#include "skins/playerprocesses.h"
#include "skins/sessionbus.h"
#include "skins/texts.h"
#include "system/regularfile.h"
#include "system/userhome.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>

namespace kv {

namespace {

const QString busName = QStringLiteral("org.atheme.audacious");

// Below a base folder; nothing at all without one, never a folder at the root of the file system.
QString below(const QString &base, const QString &path)
{
    return base.isEmpty() ? QString() : base + path;
}

QString configFolderOf(const QProcessEnvironment &environment)
{
    return below(UserHome::xdgFolder(environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config")),
                 QStringLiteral("/audacious"));
}

} // namespace

QString AudaciousPlayer::name() const
{
    return QStringLiteral("Audacious");
}

bool AudaciousPlayer::isInstalled() const
{
    return !QStandardPaths::findExecutable(QStringLiteral("audacious")).isEmpty();
}

QString AudaciousPlayer::configFolder() const
{
    return configFolderOf(QProcessEnvironment::systemEnvironment());
}

bool AudaciousPlayer::isRunning() const
{
    // Audacious owns its bus name while it runs; one started on another bus of this user's
    // with the same settings is found by its process.
    if (SessionBus::nameHasOwner(busName).value_or(false))
        return true;
    const QString ours = configFolder();
    return PlayerProcesses::anyRunning({QStringLiteral("audacious")},
                                       [&ours](const QProcessEnvironment &environment) {
                                           return PlayerProcesses::samePlace(configFolderOf(environment), ours);
                                       });
}

QString AudaciousPlayer::skinsFolder() const
{
    return below(UserHome::dataHome(), QStringLiteral("/audacious/Skins"));
}

bool AudaciousPlayer::showsSkins() const
{
    // Audacious keeps which interface plugin is on in its plugin registry: blocks that start
    // with "iface <plugin path>" and hold "enabled 1" for the one in use. The classic
    // interface is skins.so (GTK) or skins-qt.so. Never started: its default, not classic.
    QByteArray registry;
    if (RegularFile::read(below(configFolder(), QStringLiteral("/plugin-registry")), 4 * 1024 * 1024, &registry)
        != RegularFile::Status::Ok)
        return false;
    bool inClassic = false;
    for (const QByteArray &line : registry.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        // "<kind> /path/to/plugin.so" begins the block of one plugin.
        if (words.size() == 2 && words[1].startsWith('/') && words[1].endsWith(".so"))
            inClassic = words[0] == "iface"
                        && QFileInfo(QString::fromLocal8Bit(words[1])).fileName().startsWith(QLatin1String("skins"));
        else if (inClassic && words.size() == 2 && words[0] == "enabled" && words[1] == "1")
            return true;
    }
    return false;
}

bool AudaciousPlayer::selectInSettings(const QString &skinFolder, QString *error)
{
    return ConfigText::setValue(below(configFolder(), QStringLiteral("/config")), "skins", "skin",
                                skinFolder.toUtf8(), error);
}

bool AudaciousPlayer::selectInRunningPlayer(const QString &skinFolder, QString *error)
{
    // A player busy at start-up answers within the bus's deadline; a frozen one must not hold
    // the user.
    if (SessionBus::callWithStrings(busName, QStringLiteral("/org/atheme/audacious"), busName,
                                    QStringLiteral("ConfigSet"),
                                    {QStringLiteral("skins"), QStringLiteral("skin"), skinFolder})
            .value_or(false))
        return true;
    *error = SkinTexts::playerNoAnswer.arg(name());
    return false;
}

QString AudaciousPlayer::skinListHint() const
{
    return SkinTexts::audaciousSkinList;
}

QString AudaciousPlayer::classicInterfaceHint() const
{
    return SkinTexts::audaciousClassicOn;
}

} // namespace kv
