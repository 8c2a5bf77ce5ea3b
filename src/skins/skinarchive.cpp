// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skinarchive.h"

#include "skins/texts.h"
#include "system/homefolder.h"
#include "system/regularfile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

struct Entry
{
    QString name; // normalised: '/'-separated, no empty, "." or ".." parts
    bool isDir = false;
};

// One pass over an archive: libarchive's reader on a descriptor opened safely.
class Reader
{
public:
    Reader(const QString &path, qint64 maxArchiveSize)
    {
        RegularFile::Status status = RegularFile::Status::Ok;
        m_fd = RegularFile::open(path, maxArchiveSize, &status).release();
        if (m_fd < 0)
            return;
        struct stat info {};
        ::fstat(m_fd, &info);
        m_size = info.st_size;
        m_archive = archive_read_new();
        archive_read_support_format_zip(m_archive);
        if (archive_read_open_fd(m_archive, m_fd, 65536) != ARCHIVE_OK) {
            archive_read_free(m_archive);
            m_archive = nullptr;
        }
    }
    ~Reader()
    {
        if (m_archive)
            archive_read_free(m_archive);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    archive *get() const { return m_archive; }
    qint64 size() const { return m_size; }

    // The next entry, or nullptr at the end; *damaged tells an end that is an error.
    archive_entry *next(bool *damaged)
    {
        archive_entry *entry = nullptr;
        const int result = archive_read_next_header(m_archive, &entry);
        *damaged = result != ARCHIVE_OK && result != ARCHIVE_EOF && result != ARCHIVE_WARN;
        return result == ARCHIVE_OK || result == ARCHIVE_WARN ? entry : nullptr;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
    archive *m_archive = nullptr;
};

QString rawName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *local = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(local);
    return {};
}

// Skins made on Windows may use backslashes; they separate folders there, so they do here.
// Returns false for a name that leaves the folder it is unpacked into.
bool normalise(const QString &raw, QString *name)
{
    QString text = raw;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty() || text.startsWith(QLatin1Char('/'))
        || (text.size() >= 2 && text.at(1) == QLatin1Char(':')))
        return false;
    QStringList parts;
    for (const QString &part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return false;
        if (part != QLatin1String("."))
            parts << part;
    }
    *name = parts.join(QLatin1Char('/'));
    return true;
}

bool isMainPicture(const QString &fileName)
{
    const QString folded = fileName.toCaseFolded();
    return folded == QLatin1String("main.bmp") || folded == QLatin1String("main.png");
}

// The folder of the archive that holds the skin ("" for the top level), or null.
QString skinRoot(const QList<Entry> &entries)
{
    QStringList folders;
    for (const Entry &entry : entries) {
        if (entry.isDir)
            continue;
        const QStringList parts = entry.name.split(QLatin1Char('/'));
        if (parts.size() == 1 && isMainPicture(parts[0]))
            return QStringLiteral("");
        if (parts.size() == 2 && isMainPicture(parts[1])
            && !folders.contains(parts[0], Qt::CaseInsensitive))
            folders << parts[0];
    }
    return folders.size() == 1 ? folders[0] : QString();
}

// The name of an entry inside the skin's folder, or null when it lies outside.
QString insideRoot(const QString &name, const QString &root)
{
    if (root.isEmpty())
        return name;
    const QString prefix = root + QLatin1Char('/');
    return name.startsWith(prefix) ? name.mid(prefix.size()) : QString();
}

// The main picture inside the skin's folder: main.bmp before main.png.
QString mainPictureName(const QList<Entry> &entries, const QString &root)
{
    QString found;
    for (const Entry &entry : entries) {
        const QString inside = insideRoot(entry.name, root);
        if (entry.isDir || inside.contains(QLatin1Char('/')) || !isMainPicture(inside))
            continue;
        if (found.isEmpty() || inside.toCaseFolded() == QLatin1String("main.bmp"))
            found = entry.name;
    }
    return found;
}

// Two entries land on the same file when their names are equal without regard to case, or
// when one would have to be a folder and a file at once.
class LandingPlaces
{
public:
    bool add(const Entry &entry)
    {
        const QStringList parts = entry.name.toCaseFolded().split(QLatin1Char('/'));
        QString path;
        for (int i = 0; i + 1 < parts.size(); ++i) {
            path += (i ? QStringLiteral("/") : QString()) + parts[i];
            if (m_isDir.value(path, true) == false)
                return false;
            m_isDir.insert(path, true);
        }
        const QString full = parts.join(QLatin1Char('/'));
        const auto existing = m_isDir.constFind(full);
        if (existing != m_isDir.constEnd() && (!entry.isDir || !existing.value()))
            return false;
        m_isDir.insert(full, entry.isDir);
        return true;
    }

private:
    QHash<QString, bool> m_isDir;
};

// Headers only: which entries there are and whether any is hostile. Reading stops at a hard
// ceiling so that an archive of a million names costs little.
struct Survey
{
    QList<Entry> entries;
    QString hostility;
    bool damaged = false;
};

Survey survey(const QString &path, const SkinArchiveLimits &limits)
{
    Survey result;
    Reader reader(path, limits.maxArchiveSize);
    if (!reader.get()) {
        result.damaged = true;
        return result;
    }
    LandingPlaces places;
    int count = 0;
    const int ceiling = limits.maxEntries * 16;
    auto hostile = [&result](const QString &why) {
        if (result.hostility.isEmpty())
            result.hostility = why;
    };
    for (;;) {
        bool damaged = false;
        archive_entry *entry = reader.next(&damaged);
        if (!entry) {
            result.damaged = damaged;
            break;
        }
        if (++count > limits.maxEntries)
            hostile(SkinTexts::tooManyEntries);
        if (count > ceiling)
            break;
        Entry item;
        const mode_t type = archive_entry_filetype(entry);
        item.isDir = type == AE_IFDIR;
        if (!normalise(rawName(entry), &item.name))
            hostile(SkinTexts::badName);
        else if (type != AE_IFREG && type != AE_IFDIR)
            hostile(SkinTexts::linkEntry);
        else if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            hostile(SkinTexts::linkEntry);
        else if (archive_entry_is_encrypted(entry))
            hostile(SkinTexts::encryptedEntry);
        else if (!item.name.isEmpty() && !places.add(item))
            hostile(SkinTexts::duplicateEntry);
        else if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxUnpackedSize)
            hostile(SkinTexts::tooLarge);
        if (!item.name.isEmpty())
            result.entries << item;
        archive_read_data_skip(reader.get());
    }
    return result;
}

enum class Outcome { Done, Damaged, TooLarge, TooCompressed, WriteFailed };

// Reads every entry's data, counting what really comes out (sizes in headers may lie).
// For each regular file, sink(name, nullptr, 0) opens it, then receives its bytes.
template<typename Sink>
Outcome readAll(const QString &path, const SkinArchiveLimits &limits, Sink &&sink)
{
    Reader reader(path, limits.maxArchiveSize);
    if (!reader.get())
        return Outcome::Damaged;
    qint64 total = 0;
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        bool damaged = false;
        archive_entry *entry = reader.next(&damaged);
        if (!entry)
            return damaged ? Outcome::Damaged : Outcome::Done;
        QString name;
        normalise(rawName(entry), &name);
        const bool isFile = archive_entry_filetype(entry) == AE_IFREG;
        if (!sink(name, isFile, nullptr, 0))
            return Outcome::WriteFailed;
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (got < 0)
                return Outcome::Damaged;
            if (got == 0)
                break;
            total += got;
            if (total > limits.maxUnpackedSize)
                return Outcome::TooLarge;
            if (total > limits.ratioFloor && total > limits.maxRatio * reader.size())
                return Outcome::TooCompressed;
            if (isFile && !sink(name, isFile, buffer.constData(), got))
                return Outcome::WriteFailed;
        }
    }
}

SkinInspection refused(const QString &why)
{
    SkinInspection inspection;
    inspection.verdict = SkinInspection::Verdict::Refused;
    inspection.refusal = SkinTexts::refusedPrefix + why;
    return inspection;
}

} // namespace

SkinArchive::SkinArchive(const QString &path, const SkinArchiveLimits &limits)
    : m_path(path)
    , m_limits(limits)
{
}

SkinInspection SkinArchive::inspect() const
{
    const Survey found = survey(m_path, m_limits);
    const QString root = skinRoot(found.entries);
    // A damaged zip, or one without a main window picture, is an ordinary download.
    if (root.isNull() || (found.damaged && found.hostility.isEmpty()))
        return {};
    if (!found.hostility.isEmpty())
        return refused(found.hostility);

    const QString mainName = mainPictureName(found.entries, root);
    QByteArray preview;
    const Outcome outcome = readAll(m_path, m_limits,
                                    [&](const QString &name, bool, const char *data, qint64 size) {
                                        if (data && name == mainName)
                                            preview.append(data, size);
                                        return true;
                                    });
    switch (outcome) {
    case Outcome::TooLarge:
        return refused(SkinTexts::tooLarge);
    case Outcome::TooCompressed:
        return refused(SkinTexts::tooCompressed);
    case Outcome::Damaged:
    case Outcome::WriteFailed:
        return {};
    case Outcome::Done:
        break;
    }
    SkinInspection inspection;
    inspection.verdict = SkinInspection::Verdict::Skin;
    inspection.preview = preview;
    return inspection;
}

bool SkinArchive::extractTo(const QString &dir) const
{
    const FolderTree target(
        UniqueFd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), FileOwner());
    return target.isOpen() && extractTo(target);
}

bool SkinArchive::extractTo(const FolderTree &target) const
{
    if (inspect().verdict != SkinInspection::Verdict::Skin)
        return false;
    const QString root = skinRoot(survey(m_path, m_limits).entries);
    int fd = -1;
    auto closeFile = [&fd]() {
        const bool ok = fd < 0 || ::close(fd) == 0;
        fd = -1;
        return ok;
    };
    auto sink = [&](const QString &name, bool isFile, const char *data, qint64 size) {
        if (data) {
            while (size > 0) {
                const ssize_t written = ::write(fd, data, size);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return false;
                data += written;
                size -= written;
            }
            return true;
        }
        if (!closeFile())
            return false;
        const QString inside = insideRoot(name, root);
        if (inside.isEmpty())
            return true;
        if (!isFile)
            return target.makeFolders(inside).valid();
        // Folder by folder from the target's own descriptor, never through a link.
        fd = target.createFile(inside).release();
        return fd >= 0;
    };
    // Files outside the skin's folder are read but not written.
    auto filtered = [&](const QString &name, bool isFile, const char *data, qint64 size) {
        if (data && fd < 0)
            return true;
        return sink(name, isFile, data, size);
    };
    const Outcome outcome = readAll(m_path, m_limits, filtered);
    return closeFile() && outcome == Outcome::Done;
}

} // namespace kv
