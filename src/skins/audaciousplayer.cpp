// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/audaciousplayer.h"

#include "skins/configtext.h"
#include "system/playerprocesses.h"
#include "skins/skintexts.h"
#include "system/sessionbus.h"
#include "system/regularfile.h"
#include "system/userhome.h"
#include "system/waituntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include <cstdint>

#include <signal.h>
#include <sys/types.h>

namespace kv {

namespace {

const QString busName = QStringLiteral("org.atheme.audacious");

BusReply ask(const std::string &method, std::vector<BusValue> arguments = {})
{
    const std::string name = busName.toStdString();
    return SessionBus::call({name, "/org/atheme/audacious", name, method, std::move(arguments)});
}

// Whether a plugin is on; nothing when this Audacious has no such plugin (the other mode's)
// or did not answer.
std::optional<bool> pluginEnabled(const std::string &plugin)
{
    const BusReply reply = ask("PluginIsEnabled", {plugin});
    return reply.answered() ? reply.firstBool() : std::nullopt;
}

bool enablePlugin(const std::string &plugin, bool on)
{
    return ask("PluginEnable", {plugin, on}).answered();
}

// Gone, or ended and waiting for its parent to notice.
bool processEnded(pid_t pid)
{
    QByteArray stat;
    if (::kill(pid, 0) != 0
        || RegularFile::read(QStringLiteral("/proc/%1/stat").arg(pid), 4096, &stat) != RegularFile::Status::Ok)
        return true;
    const int end = stat.lastIndexOf(')');
    return end >= 0 && stat.mid(end + 2, 1) == "Z";
}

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

std::optional<AudaciousPlayer::Interface> AudaciousPlayer::runningInterface()
{
    if (const std::optional<bool> classic = pluginEnabled("skins"))
        return Interface{false, *classic};
    if (const std::optional<bool> classic = pluginEnabled("skins-qt"))
        return Interface{true, *classic};
    return std::nullopt;
}

bool AudaciousPlayer::showsSkins() const
{
    // A running Audacious writes its plugin registry only when it ends: ours is asked instead.
    if (busOwnerIsOurs().value_or(false)) {
        if (const std::optional<Interface> interface = runningInterface())
            return interface->classic;
    }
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
    // Sent and not answered: a player that wakes carries it out.
    if (reply.outcome == BusReply::Outcome::Unanswered)
        return Told::MayFollow;
    if (!reply.answered()) {
        *error = SkinTexts::playerNoAnswer.arg(name());
        return Told::Failed;
    }
    // The new skin alone changes nothing on screen: the classic interface shows it once it
    // is made anew, by turning the other interface on and the classic one on again. Turning
    // the classic one off instead would end Audacious.
    const std::optional<Interface> interface = runningInterface();
    if (!interface || !interface->classic)
        return Told::Chosen;
    const std::string other = interface->qt ? "qtui" : "gtkui";
    const std::string classic = interface->qt ? "skins-qt" : "skins";
    // In Qt mode Audacious crashes when its last window goes while nothing else holds its
    // Qt side; its tray icon does, for the moment of the switch.
    const std::string guard = "statusicon-qt";
    bool guardWasOn = false;
    if (interface->qt) {
        const std::optional<bool> on = pluginEnabled(guard);
        if (!on || (!*on && (!enablePlugin(guard, true) || !pluginEnabled(guard).value_or(false))))
            return Told::Chosen;
        guardWasOn = *on;
    }
    const bool switched = enablePlugin(other, true) && enablePlugin(classic, true);
    if (interface->qt && !guardWasOn)
        enablePlugin(guard, false);
    if (switched && pluginEnabled(classic).value_or(false)
        && ask("ConfigGet", {std::string("skins"), std::string("skin")}).firstString()
               == SessionBus::toWire(skinFolder))
        return Told::Shown;
    // Chosen, and kept for its next start, but its windows may be left as they were.
    *error = SkinTexts::playerNoAnswer.arg(name());
    return Told::Failed;
}

bool AudaciousPlayer::canRestart() const
{
    // Only the Audacious of our settings on our bus can be ended and waited for.
    return busOwnerIsOurs().value_or(false);
}

bool AudaciousPlayer::restart(QString *error)
{
    *error = SkinTexts::playerNoAnswer.arg(name());
    const std::optional<Interface> interface = runningInterface();
    const std::optional<std::string> status = ask("Status").firstString();
    if (!interface || !status)
        return false;
    // It keeps its playlist and the place in the song itself; -p plays on where it was.
    QStringList arguments;
    if (interface->qt)
        arguments << QStringLiteral("-Q");
    if (*status == "playing")
        arguments << QStringLiteral("-p");
    // It writes its settings and playlists as it ends, after it has left the bus: the new
    // one starts once the process has gone.
    const pid_t old = pid_t(SessionBus::ownerProcess(busName).value_or(0));
    if (old <= 0 || !ask("Quit").answered())
        return false;
    const QDeadlineTimer deadline(m_restartTimeoutMs);
    if (!waitUntil(deadline, [old] { return processEnded(old); })) {
        *error = SkinTexts::notEnded.arg(name());
        return false;
    }
    // A new Audacious that finds the name held hands its arguments to the holder and ends at
    // once, even when the holder is ending and never answers: the bus must have let the old
    // one's name go first, which it may do a moment after the process has gone.
    if (!waitUntil(deadline, [] { return SessionBus::nameHasOwner(busName) == std::optional<bool>(false); })) {
        *error = SkinTexts::notEnded.arg(name());
        return false;
    }
    *error = SkinTexts::notStarted.arg(name());
    qint64 started = 0;
    if (!QProcess::startDetached(QStringLiteral("audacious"), arguments, QString(), &started) || started <= 0)
        return false;
    // Back only when the new process itself owns the name.
    bool back = false;
    if (!waitUntil(deadline,
                   [&] {
                       back = SessionBus::ownerProcess(busName) == std::optional<std::uint32_t>(std::uint32_t(started));
                       return back || processEnded(pid_t(started));
                   })
        || !back)
        return false;
    error->clear();
    return true;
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
