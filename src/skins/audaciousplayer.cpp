// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/audaciousplayer.h"

#include "skins/configtext.h"
#include "system/playerprocesses.h"
#include "skins/texts.h"
#include "system/sessionbus.h"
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

// Whether the Audacious that owns its name on our bus keeps our settings: another one (of
// another HOME, say) would be told instead of ours. Nothing when none owns it, or the bus
// does not say who.
std::optional<bool> AudaciousPlayer::busOwnerIsOurs() const
{
    const std::optional<std::uint32_t> pid = SessionBus::ownerProcess(busName);
    if (!pid)
        return std::nullopt;
    const std::optional<QProcessEnvironment> environment = PlayerProcesses::environmentOf(*pid);
    return environment && PlayerProcesses::samePlace(configFolderOf(*environment), configFolder());
}

bool AudaciousPlayer::isRunning() const
{
    // Audacious owns its bus name while it runs, and counts when it keeps our settings; one
    // started on another bus of this user's with the same settings is found by its process.
    if (busOwnerIsOurs().value_or(false))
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

MediaPlayer::Told AudaciousPlayer::selectInRunningPlayer(const QString &skinFolder, QString *error)
{
    // A player busy at start-up answers within the bus's deadline; a frozen one must not hold
    // the user.
    // Only the Audacious of our settings; ours on another bus cannot be told.
    if (!busOwnerIsOurs().value_or(false)) {
        error->clear();
        return Told::NoWay;
    }
    const BusReply reply = SessionBus::call({busName.toStdString(), "/org/atheme/audacious", busName.toStdString(),
                                             "ConfigSet", {std::string("skins"), std::string("skin"),
                                                           SessionBus::toWire(skinFolder)}});
    error->clear();
    if (reply.answered())
        return Told::Chosen;
    // Sent and not answered: a player that wakes carries it out.
    if (reply.outcome == BusReply::Outcome::Unanswered)
        return Told::MayFollow;
    *error = SkinTexts::playerNoAnswer.arg(name());
    return Told::Failed;
}

QString AudaciousPlayer::skinListHint() const
{
    return SkinTexts::audaciousSkinList;
}

QString AudaciousPlayer::classicInterfaceHint() const
{
    return SkinTexts::audaciousClassicOn;
}

QStringList AudaciousPlayer::requiredPictures() const
{
    // Audacious 4.2 (both interfaces) says "Skin does not contain a "cbuttons" pixmap" for
    // each of these it misses, and shows its default skin. Without balance it uses volume's
    // picture, without eq_ex it draws the equaliser without it.
    return {QStringLiteral("main"),     QStringLiteral("cbuttons"), QStringLiteral("titlebar"),
            QStringLiteral("shufrep"),  QStringLiteral("text"),     QStringLiteral("volume"),
            QStringLiteral("monoster"), QStringLiteral("playpaus"), QStringLiteral("nums_ex|numbers"),
            QStringLiteral("posbar"),   QStringLiteral("pledit"),   QStringLiteral("eqmain")};
}

QString AudaciousPlayer::defaultSkinFolder() const
{
    // Its data lies beside its program: /usr/bin/audacious, /usr/share/audacious.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("audacious"));
    if (program.isEmpty())
        return {};
    const QString folder = QFileInfo(program).canonicalFilePath().section(QLatin1Char('/'), 0, -3)
                           + QStringLiteral("/share/audacious/Skins/Default");
    return QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace kv
