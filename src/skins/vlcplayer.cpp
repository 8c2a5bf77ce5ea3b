// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/vlcplayer.h"

#include "skins/configtext.h"
#include "skins/skintexts.h"
#include "system/homefolder.h"
#include "system/playerprocesses.h"
#include "system/regularfile.h"
#include "system/sessionbus.h"
#include "system/userhome.h"
#include "system/waituntil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QProcess>
#include <QThread>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kv {

namespace {

// A skin is a few hundred KiB; this leaves a wide margin and keeps a hostile folder out.
constexpr qint64 maxFileSize = 16 * 1024 * 1024;

QString configFolderOf(const QProcessEnvironment &environment)
{
    return UserHome::xdgFolder(environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config"))
           + QStringLiteral("/vlc");
}

// The skin's files as VLC wants them: lower-case names, every PNG as a BMP. Folders inside
// a skin mean nothing to VLC and are left out.
bool convertedFiles(const QString &folder, QMap<QString, QByteArray> *files, QString *error)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QByteArray bytes;
        if (RegularFile::read(entry.filePath(), maxFileSize, &bytes) != RegularFile::Status::Ok) {
            *error = SkinTexts::folderFailed.arg(folder);
            return false;
        }
        QString name = entry.fileName().toLower();
        if (name.endsWith(QLatin1String(".png"))) {
            const QImage picture = QImage::fromData(bytes, "PNG");
            QByteArray bitmap;
            QBuffer buffer(&bitmap);
            if (picture.isNull() || !buffer.open(QIODevice::WriteOnly)
                || !picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) {
                *error = SkinTexts::vlcUnreadablePicture.arg(entry.fileName());
                return false;
            }
            name.chop(4);
            name += QStringLiteral(".bmp");
            // A skin with both keeps its own BMP.
            if (!files->contains(name))
                files->insert(name, bitmap);
            continue;
        }
        files->insert(name, bytes);
    }
    return true;
}

// A zip of the files, the same bytes for the same files (fixed times, sorted names), so the
// same skin again is recognised by its archive.
bool writeArchive(int fd, const QMap<QString, QByteArray> &files)
{
    archive *zip = archive_write_new();
    bool ok = archive_write_set_format_zip(zip) == ARCHIVE_OK && archive_write_zip_set_compression_deflate(zip) == ARCHIVE_OK
              && archive_write_open_fd(zip, fd) == ARCHIVE_OK;
    for (auto it = files.cbegin(); ok && it != files.cend(); ++it) {
        archive_entry *entry = archive_entry_new();
        const QByteArray name = it.key().toUtf8();
        archive_entry_set_pathname_utf8(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, it.value().size());
        // 1980-01-01, the first moment a zip can hold.
        archive_entry_set_mtime(entry, 315532800, 0);
        ok = archive_write_header(zip, entry) == ARCHIVE_OK
             && archive_write_data(zip, it.value().constData(), size_t(it.value().size())) == it.value().size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    return ok;
}

const std::string Mpris = "org.mpris.MediaPlayer2.vlc";
const std::string MprisPath = "/org/mpris/MediaPlayer2";
const std::string PlayerInterface = "org.mpris.MediaPlayer2.Player";
const std::string TrackListInterface = "org.mpris.MediaPlayer2.TrackList";

BusReply mpris(const std::string &interface, const std::string &method, std::vector<BusValue> arguments = {})
{
    return SessionBus::call({Mpris, MprisPath, interface, method, std::move(arguments)});
}

BusReply property(const std::string &interface, const char *name)
{
    return mpris("org.freedesktop.DBus.Properties", "Get", {interface, std::string(name)});
}

// What a restart puts back.
struct Playlist
{
    std::vector<std::string> urls;
    int current = -1;
    std::int64_t position = 0;
    std::string status;
};

std::optional<std::vector<std::string>> trackIds()
{
    return property(TrackListInterface, "Tracks").firstStrings();
}

// The running VLC's playlist in order, or nothing when any of it cannot be read.
std::optional<Playlist> playlistOf()
{
    const std::optional<std::vector<std::string>> tracks = trackIds();
    const std::optional<std::string> status = property(PlayerInterface, "PlaybackStatus").firstString();
    if (!tracks || !status)
        return std::nullopt;
    Playlist playlist;
    playlist.status = *status;
    if (tracks->empty())
        return playlist;
    std::vector<BusObjectPath> ids;
    for (const std::string &track : *tracks)
        ids.push_back({track});
    const std::optional<std::vector<BusTextMap>> metadata = mpris(TrackListInterface, "GetTracksMetadata", {ids}).firstTextMaps();
    if (!metadata)
        return std::nullopt;
    for (const std::string &track : *tracks) {
        std::string url;
        for (const BusTextMap &entry : *metadata) {
            const auto id = entry.find("mpris:trackid");
            const auto found = entry.find("xesam:url");
            if (id != entry.end() && id->second == track && found != entry.end())
                url = found->second;
        }
        if (url.empty())
            return std::nullopt;
        playlist.urls.push_back(url);
    }
    if (const std::optional<BusTextMap> now = property(PlayerInterface, "Metadata").firstTextMap()) {
        const auto id = now->find("mpris:trackid");
        for (size_t i = 0; id != now->end() && i < tracks->size(); ++i) {
            if ((*tracks)[i] == id->second)
                playlist.current = int(i);
        }
    }
    if (playlist.current >= 0) {
        const std::optional<std::int64_t> position = property(PlayerInterface, "Position").firstInt64();
        if (!position)
            return std::nullopt;
        playlist.position = *position;
    }
    return playlist;
}

// How often what VLC says is asked again while waiting for it.
constexpr unsigned long askAgainMs = 50;

} // namespace

QString VlcPlayer::name() const
{
    return QStringLiteral("VLC");
}

bool VlcPlayer::isInstalled() const
{
    // Its classic skins need the skins2 interface, a package of its own.
    if (QStandardPaths::findExecutable(QStringLiteral("vlc")).isEmpty())
        return false;
    const QString plugin = QStringLiteral("vlc/plugins/gui/libskins2_plugin.so");
    for (const QString &libraries : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(QStringLiteral("/usr/lib/%1/%2").arg(libraries, plugin)))
            return true;
    }
    return QFileInfo::exists(QStringLiteral("/usr/lib/") + plugin);
}

QString VlcPlayer::settingsFile() const
{
    return configFolderOf(QProcessEnvironment::systemEnvironment()) + QStringLiteral("/vlcrc");
}

QString VlcPlayer::skins2Folder() const
{
    return UserHome::dataHome() + QStringLiteral("/vlc/skins2");
}

QString VlcPlayer::skinsFolder() const
{
    // The unpacked skins the archives are made from: ours, out of VLC's list.
    return UserHome::dataHome() + QStringLiteral("/kvvelmoria/vlc-skins");
}

bool VlcPlayer::isRunning() const
{
    // A VLC of ours rewrites vlcrc when it ends, whichever bus it is on.
    const QString ours = configFolderOf(QProcessEnvironment::systemEnvironment());
    return PlayerProcesses::anyRunning({QStringLiteral("vlc")}, [&ours](const QProcessEnvironment &environment) {
        return PlayerProcesses::samePlace(configFolderOf(environment), ours);
    });
}

QString VlcPlayer::forPlayer(const QString &folder, QString *error)
{
    QMap<QString, QByteArray> files;
    if (!convertedFiles(folder, &files, error))
        return {};
    // What VLC's own description of a classic skin (winamp2.xml) cannot do without: with any
    // of these missing it shows empty windows.
    for (const QString &required : requiredPictures()) {
        bool present = false;
        for (const QString &either : required.split(QLatin1Char('|')))
            present = present || files.contains(either + QStringLiteral(".bmp"));
        if (!present) {
            *error = SkinTexts::vlcMissing.arg(required.section(QLatin1Char('|'), 0, 0) + QStringLiteral(".bmp"));
            return {};
        }
    }
    const QString target = skins2Folder();
    *error = SkinTexts::folderFailed.arg(target);
    // Made as the home's owner's, whoever runs this, and never through a link out of it.
    const HomeFolder home;
    WriteProblem problem;
    const FolderTree tree = home.folderTree(target, &problem);
    if (!tree.isOpen())
        return {};
    // Written whole beside its place, hidden from VLC's list until it is renamed into it.
    const QString hidden = QStringLiteral(".kvvelmoria-%1-%2.wsz").arg(::getpid()).arg(QRandomGenerator::global()->generate());
    const UniqueFd written = tree.createFile(hidden);
    if (!written.valid())
        return {};
    const QByteArray hiddenName = QFile::encodeName(hidden);
    auto discard = qScopeGuard([&] { ::unlinkat(tree.fd(), hiddenName.constData(), 0); });
    if (!writeArchive(written.get(), files) || ::fsync(written.get()) != 0)
        return {};
    const QString writtenPath = QDir(target).filePath(hidden);
    QByteArray made;
    if (RegularFile::read(writtenPath, maxFileSize * 4, &made) != RegularFile::Status::Ok)
        return {};
    // The same skin again is the archive already there, whatever its name.
    for (const QFileInfo &present : QDir(target).entryInfoList({QStringLiteral("*.wsz")}, QDir::Files | QDir::NoSymLinks)) {
        QByteArray bytes;
        if (present.size() == made.size()
            && RegularFile::read(present.filePath(), maxFileSize * 4, &bytes) == RegularFile::Status::Ok && bytes == made) {
            error->clear();
            return present.filePath();
        }
    }
    const QString base = QFileInfo(folder).fileName();
    for (int number = 1; number < 1000; ++number) {
        const QString candidate =
            QDir(target).filePath((number == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(number)) + QStringLiteral(".wsz"));
        const QByteArray candidateName = QFile::encodeName(QFileInfo(candidate).fileName());
        if (::renameat2(tree.fd(), hiddenName.constData(), tree.fd(), candidateName.constData(), RENAME_NOREPLACE) == 0) {
            discard.dismiss();
            ::fsync(tree.fd());
            error->clear();
            return candidate;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool VlcPlayer::showsSkins() const
{
    // Its usual interface is Qt's; [core] intf=skins2 starts it in the skins interface.
    QByteArray settings;
    if (RegularFile::read(settingsFile(), 8 * 1024 * 1024, &settings) != RegularFile::Status::Ok)
        return false;
    const QByteArray interface = ConfigText::valueOf(settings, "core", "intf");
    return interface == "skins2" || interface == "skins";
}

bool VlcPlayer::selectInSettings(const QString &skin, QString *error)
{
    // Not the interface: only the skin it shows once its skins interface is on.
    return ConfigText::setValue(settingsFile(), "skins2", "skins2-last", skin.toUtf8(), error);
}

MediaPlayer::Told VlcPlayer::selectInRunningPlayer(const QString &skin, QString *error)
{
    m_chosen = skin;
    // Nothing on its bus changes its skin, and it rewrites vlcrc as it ends: the skin is in
    // its list, where the user picks it.
    error->clear();
    return Told::NoWay;
}

bool VlcPlayer::canRestart() const
{
    m_whyNoRestart.clear();
    if (m_chosen.isEmpty() || !isRunning())
        return false;
    if (!playlistOf()) {
        m_whyNoRestart = SkinTexts::vlcPlaylistUnreadable;
        return false;
    }
    return true;
}

QString VlcPlayer::whyNoRestart() const
{
    return m_whyNoRestart;
}

bool VlcPlayer::restart(QString *error)
{
    const std::optional<Playlist> playlist = playlistOf();
    if (m_chosen.isEmpty() || !playlist) {
        *error = SkinTexts::vlcPlaylistUnreadable;
        return false;
    }
    const QDeadlineTimer deadline(m_restartTimeoutMs);
    *error = SkinTexts::notEnded.arg(name());
    // It writes vlcrc as it ends: the skin is chosen only after that.
    if (!mpris("org.mpris.MediaPlayer2", "Quit").answered()
        || !waitUntil(deadline, [this] { return !isRunning(); }, askAgainMs))
        return false;
    if (!selectInSettings(m_chosen, error))
        return false;
    *error = SkinTexts::notStarted.arg(name());
    QProcess vlc;
    vlc.setProgram(QStringLiteral("vlc"));
    vlc.setStandardInputFile(QProcess::nullDevice());
    vlc.setStandardOutputFile(QProcess::nullDevice());
    vlc.setStandardErrorFile(QProcess::nullDevice());
    if (!vlc.startDetached()
        || !waitUntil(deadline, [] { return SessionBus::nameHasOwner(QString::fromStdString(Mpris)).value_or(false); }, askAgainMs))
        return false;
    // Started: whatever goes wrong from here, it runs with the skin, and the line says what
    // of its playlist is missing.
    const auto notRestored = [&] {
        *error = SkinTexts::playlistNotRestored.arg(name());
        return true;
    };
    // Its AddTrack leaves an empty playlist empty; OpenUri appends, and plays what it added.
    std::vector<std::string> tracks = trackIds().value_or(std::vector<std::string>{});
    const std::size_t first = tracks.size();
    for (const std::string &url : playlist->urls) {
        const std::size_t wanted = tracks.size() + 1;
        if (!mpris(PlayerInterface, "OpenUri", {url}).answered()
            || !waitUntil(deadline, [&] {
                   tracks = trackIds().value_or(std::vector<std::string>{});
                   return tracks.size() >= wanted;
               }, askAgainMs))
            return notRestored();
    }
    if (playlist->current < 0) {
        if (!playlist->urls.empty() && !mpris(PlayerInterface, "Stop").answered())
            return notRestored();
        error->clear();
        return true;
    }
    const std::string track = tracks[first + std::size_t(playlist->current)];
    if (!mpris(TrackListInterface, "GoTo", {BusObjectPath{track}}).answered())
        return notRestored();
    // A place is set in a song that plays.
    if (!waitUntil(deadline, [&] {
            const std::optional<BusTextMap> now = property(PlayerInterface, "Metadata").firstTextMap();
            return now && now->count("mpris:trackid") && now->at("mpris:trackid") == track
                   && property(PlayerInterface, "PlaybackStatus").firstString() == std::string("Playing");
        }, askAgainMs))
        return notRestored();
    // VLC may report the new place and then start the song over once its opening catches up,
    // so the place counts only when it has held for a moment.
    const auto reachedPlace = [&] {
        return property(PlayerInterface, "Position").firstInt64().value_or(0) >= playlist->position;
    };
    if (playlist->position > 0 && !waitUntil(deadline, [&] {
            mpris(PlayerInterface, "SetPosition", {BusObjectPath{track}, playlist->position});
            if (!waitUntil(QDeadlineTimer(1000), reachedPlace, askAgainMs))
                return false;
            const QDeadlineTimer held(500);
            while (!held.hasExpired()) {
                if (!reachedPlace())
                    return false;
                QThread::msleep(askAgainMs);
            }
            return true;
        }, askAgainMs))
        return notRestored();
    if (playlist->status == "Paused" || playlist->status == "Stopped") {
        // Both leave a VLC that is not playing as it is; one that has just begun to play may
        // miss the first, so it is asked again until it says so.
        const std::string method = playlist->status == "Paused" ? "Pause" : "Stop";
        if (!waitUntil(deadline, [&] {
                mpris(PlayerInterface, method);
                const QDeadlineTimer settled(1000);
                return waitUntil(settled, [&] {
                    return property(PlayerInterface, "PlaybackStatus").firstString() == playlist->status;
                }, askAgainMs);
            }, askAgainMs))
            return notRestored();
    }
    error->clear();
    return true;
}

QString VlcPlayer::skinListHint() const
{
    return SkinTexts::vlcSkinList;
}

QString VlcPlayer::classicInterfaceHint() const
{
    return SkinTexts::vlcSkinsOn;
}

QStringList VlcPlayer::requiredPictures() const
{
    return {QStringLiteral("main"),    QStringLiteral("cbuttons"), QStringLiteral("titlebar"),
            QStringLiteral("shufrep"), QStringLiteral("text"),     QStringLiteral("volume"),
            QStringLiteral("playpaus"), QStringLiteral("nums_ex|numbers"), QStringLiteral("posbar"),
            QStringLiteral("pledit"),  QStringLiteral("eqmain")};
}

} // namespace kv
