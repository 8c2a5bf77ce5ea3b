// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skinarchive.h"

#include "skins/entrynames.h"
#include "skins/skintexts.h"
#include "system/homefolder.h"
#include "system/regularfile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

namespace kv {

namespace {

// libarchive hands out names in the thread's locale: stored bytes as they are, names that
// the archive marks as Unicode (the zip's UTF-8 flag, Info-ZIP's Unicode path field, 7z,
// RAR) converted to its code set. Under a C locale those would be lost, so the reading
// thread uses C.UTF-8 meanwhile, whatever the process's locale is.
class Utf8Locale
{
public:
    Utf8Locale()
    {
        static const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            m_previous = uselocale(utf8);
    }
    ~Utf8Locale()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

enum class State { Ok, Undecodable, Damaged, Unread };

struct Item
{
    QByteArray raw;
    QString name; // decoded, '/'-separated, no empty, "." or ".." parts; empty when it leaves
    bool isDir = false;
    bool isFile = false;
    QByteArray data;
    State state = State::Unread;
};

enum class End { Complete, NotAnArchive, Damaged };

struct Level
{
    QList<Item> items;
    End end = End::Complete;
};

// What the whole file has cost so far, nested archives included, and the first hostile
// thing found in it.
struct Budget
{
    explicit Budget(const SkinArchiveLimits &l, qint64 size)
        : limits(l)
        , archiveSize(size)
    {
    }
    const SkinArchiveLimits &limits;
    qint64 archiveSize = 0;
    int entries = 0;
    qint64 total = 0;
    QString hostility;
    bool stopped = false; // a limit was passed: nothing more is read
    bool modern = false;

    void hostile(const QString &why)
    {
        if (hostility.isEmpty())
            hostility = why;
    }
};

Level readLevel(const QByteArray &bytes, Budget &budget)
{
    Level level;
    const Utf8Locale locale;
    archive *reader = archive_read_new();
    archive_read_support_format_zip(reader);
    archive_read_support_format_7zip(reader);
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    archive_read_support_format_tar(reader);
    archive_read_support_filter_gzip(reader);
    archive_read_support_filter_bzip2(reader);
    archive_read_support_filter_xz(reader);
    if (archive_read_open_memory(reader, bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK) {
        archive_read_free(reader);
        level.end = End::NotAnArchive;
        return level;
    }
    const int ceiling = budget.limits.maxEntries * 16;
    QByteArray buffer(65536, Qt::Uninitialized);
    int count = 0;
    while (!budget.stopped) {
        archive_entry *entry = nullptr;
        const int result = archive_read_next_header(reader, &entry);
        if (result == ARCHIVE_EOF)
            break;
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
            level.end = count == 0 && archive_format(reader) == 0 ? End::NotAnArchive : End::Damaged;
            break;
        }
        ++count;
        if (++budget.entries > budget.limits.maxEntries)
            budget.hostile(SkinTexts::tooManyEntries);
        if (budget.entries > ceiling)
            break;
        Item item;
        item.raw = archive_entry_pathname(entry);
        const mode_t type = archive_entry_filetype(entry);
        item.isDir = type == AE_IFDIR;
        item.isFile = type == AE_IFREG;
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            budget.hostile(SkinTexts::linkEntry);
        else if (archive_entry_is_encrypted(entry))
            budget.hostile(SkinTexts::encryptedEntry);
        else if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > budget.limits.maxUnpackedSize)
            budget.hostile(SkinTexts::tooLarge);
        else if (item.isFile && budget.hostility.isEmpty())
            item.state = State::Ok;
        // Sizes in headers may lie: what counts is what comes out.
        while (item.state == State::Ok) {
            const la_ssize_t got = archive_read_data(reader, buffer.data(), size_t(buffer.size()));
            if (got == 0)
                break;
            if (got < 0) {
                // libarchive says EILSEQ (its "file format" error) for a method it cannot decode,
                // and warns of a bad checksum at the end of the data.
                item.state = archive_errno(reader) == EILSEQ && got != ARCHIVE_WARN
                                 ? State::Undecodable
                                 : State::Damaged;
                if (got == ARCHIVE_FATAL)
                    level.end = End::Damaged;
                break;
            }
            budget.total += got;
            if (budget.total > budget.limits.maxUnpackedSize) {
                budget.hostile(SkinTexts::tooLarge);
                budget.stopped = true;
            } else if (budget.total > budget.limits.ratioFloor
                       && budget.total > budget.limits.maxRatio * budget.archiveSize) {
                budget.hostile(SkinTexts::tooCompressed);
                budget.stopped = true;
            }
            if (budget.stopped) {
                item.state = State::Unread;
                break;
            }
            item.data.append(buffer.constData(), got);
        }
        level.items << item;
        if (level.end == End::Damaged)
            break;
    }
    archive_read_free(reader);
    return level;
}

// Windows separates folders with backslashes too; names are split only once decoded.
// Returns false for a name that leaves the folder it is unpacked into.
bool normalise(const QString &decoded, QString *name)
{
    QString text = decoded;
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

void decodeNames(Level &level, Budget &budget)
{
    QList<QByteArray> raw;
    for (const Item &item : std::as_const(level.items))
        raw << item.raw;
    const EntryNames names(raw);
    int unnamed = 0;
    for (Item &item : level.items) {
        const QString decoded = item.raw.isEmpty() ? SkinTexts::unnamedEntry.arg(++unnamed) : names.decode(item.raw);
        if (!normalise(decoded, &item.name)) {
            item.name.clear();
            budget.hostile(SkinTexts::badName);
        }
    }
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString(QLatin1String("")) : path.left(slash);
}

// What the Mac's archiver and Windows' Explorer leave beside a skin.
bool isLitter(const QString &folded)
{
    return folded.startsWith(QLatin1String("__macosx/")) || folded.contains(QLatin1String("/__macosx/"))
           || fileNameOf(folded) == QLatin1String("thumbs.db") || fileNameOf(folded) == QLatin1String("desktop.ini");
}

bool isMainPicture(const QString &folded)
{
    const QString name = fileNameOf(folded);
    return name == QLatin1String("main.bmp") || name == QLatin1String("main.png");
}

bool isInside(const QString &folded, const QString &folder)
{
    return folder.isEmpty() || folded.startsWith(folder + QLatin1Char('/'));
}

QString withoutExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

struct SkinFile
{
    QString path; // inside the skin's folder, spelled as the first entry of it spelled it
    QByteArray data;
    State state = State::Ok;
};

struct Skin
{
    QString name;
    QList<SkinFile> files;
    QByteArray preview;
    QString previewName;
    SkinPictures pictures;
    State state = State::Ok;
    int order = -1; // the entry of the level it begins at
};

// The skins of one archive, in archive order: each folder that holds a main picture, at any
// depth, with what is inside it (but not inside a deeper skin's folder). Names equal without
// regard to case are one file and the later entry wins, as a Windows unzip leaves them.
QList<Skin> skinsOf(const Level &level, QList<int> *outside)
{
    struct Found
    {
        QString folder; // case-folded
        Skin skin;
        QHash<QString, int> fileIndex; // case-folded path inside -> index in files
    };
    QList<Found> found;
    QHash<QString, QString> spelling; // case-folded path -> its first spelling
    for (const Item &item : level.items) {
        if (item.name.isEmpty())
            continue;
        const QString folded = item.name.toCaseFolded();
        const QStringList parts = item.name.split(QLatin1Char('/'));
        QString path;
        for (const QString &part : parts) {
            path += (path.isEmpty() ? QString() : QStringLiteral("/")) + part;
            const QString key = path.toCaseFolded();
            if (!spelling.contains(key))
                spelling.insert(key, path);
        }
        if (item.isFile && !isLitter(folded) && isMainPicture(folded)) {
            const QString folder = folderOf(folded);
            const bool known = std::any_of(found.begin(), found.end(), [&](const Found &f) { return f.folder == folder; });
            if (!known) {
                Found skin;
                skin.folder = folder;
                skin.skin.name = folder.isEmpty() ? QString() : fileNameOf(spelling.value(folder));
                found << skin;
            }
        }
    }
    // The spelling of a path inside a skin's folder: each part as it was first spelled.
    auto spelled = [&spelling](const QString &folded, const QString &folder) {
        const QString full = spelling.value(folded);
        return folder.isEmpty() ? full : full.mid(folder.size() + 1);
    };
    for (int i = 0; i < level.items.size(); ++i) {
        const Item &item = level.items[i];
        if (item.name.isEmpty() || item.isDir)
            continue;
        const QString folded = item.name.toCaseFolded();
        Found *owner = nullptr;
        if (!isLitter(folded)) {
            for (Found &f : found) {
                if (isInside(folded, f.folder) && (!owner || f.folder.size() > owner->folder.size()))
                    owner = &f;
            }
        }
        if (!owner) {
            if (item.isFile)
                *outside << i;
            continue;
        }
        if (owner->skin.order < 0)
            owner->skin.order = i;
        const QString inside = owner->folder.isEmpty() ? folded : folded.mid(owner->folder.size() + 1);
        const auto known = owner->fileIndex.constFind(inside);
        if (known != owner->fileIndex.constEnd()) {
            SkinFile &file = owner->skin.files[known.value()];
            file.data = item.data;
            file.state = item.state;
        } else {
            owner->fileIndex.insert(inside, int(owner->skin.files.size()));
            owner->skin.files << SkinFile{spelled(folded, owner->folder), item.data, item.state};
        }
    }
    QList<Skin> skins;
    for (Found &f : found) {
        // A file where a folder of the skin goes: the folder is kept, as its files need it.
        QSet<QString> folders;
        for (auto it = f.fileIndex.constBegin(); it != f.fileIndex.constEnd(); ++it) {
            for (QString folder = folderOf(it.key()); !folder.isEmpty(); folder = folderOf(folder))
                folders.insert(folder);
        }
        QList<SkinFile> files;
        for (const SkinFile &file : std::as_const(f.skin.files)) {
            if (!folders.contains(file.path.toCaseFolded()))
                files << file;
        }
        f.skin.files = files;
        for (const SkinFile &file : std::as_const(f.skin.files)) {
            const QString folded = file.path.toCaseFolded();
            if (file.state != State::Ok && f.skin.state == State::Ok)
                f.skin.state = file.state;
            if (folded.contains(QLatin1Char('/')))
                continue;
            if (folded.endsWith(QLatin1String(".bmp")) || folded.endsWith(QLatin1String(".png")))
                f.skin.pictures.insert(file.path.toLower(), file.data);
            if (!isMainPicture(folded))
                continue;
            if (f.skin.previewName.isEmpty() || folded == QLatin1String("main.bmp")) {
                f.skin.previewName = file.path;
                f.skin.preview = file.data;
            }
        }
        skins << f.skin;
    }
    return skins;
}

bool isModern(const Level &level)
{
    return std::any_of(level.items.begin(), level.items.end(), [](const Item &item) {
        return fileNameOf(item.name.toCaseFolded()) == QLatin1String("skin.xml");
    });
}

// The skins of a level and of the archives inside it, in archive order.
QList<Skin> collect(Level &level, Budget &budget, int depth, End *end)
{
    decodeNames(level, budget);
    budget.modern = budget.modern || isModern(level);
    QList<int> outside;
    QList<Skin> skins = skinsOf(level, &outside);
    *end = level.end;
    if (depth >= budget.limits.maxNesting)
        return skins;
    QList<Skin> result = skins;
    for (int index : std::as_const(outside)) {
        const Item &item = level.items[index];
        if (item.state != State::Ok || item.data.size() < 22 || budget.stopped)
            continue;
        Level inner = readLevel(item.data, budget);
        if (inner.end == End::NotAnArchive)
            continue;
        End innerEnd = End::Complete;
        QList<Skin> found = collect(inner, budget, depth + 1, &innerEnd);
        if (found.isEmpty())
            continue;
        const QString name = withoutExtension(fileNameOf(item.name));
        // An archive around one skin, its files in a folder of their own or not, is that skin.
        if (found.size() == 1)
            found[0].name = name;
        for (Skin &skin : found) {
            if (skin.name.isEmpty())
                skin.name = name;
            if (innerEnd == End::Damaged && skin.state == State::Ok)
                skin.state = State::Damaged;
        }
        for (Skin &skin : found)
            skin.order = index;
        result << found;
    }
    // Each skin comes where its first entry is; an inner archive's where the archive is.
    std::stable_sort(result.begin(), result.end(), [](const Skin &a, const Skin &b) { return a.order < b.order; });
    return result;
}

} // namespace

struct SkinArchive::Content
{
    SkinInspection inspection;
    QList<Skin> skins;
};

SkinArchive::SkinArchive(const QString &path, const SkinArchiveLimits &limits)
    : SkinArchive(QFile::encodeName(path), limits)
{
}

SkinArchive::SkinArchive(const QByteArray &nativePath, const SkinArchiveLimits &limits)
    : m_content(std::make_unique<Content>())
{
    SkinInspection &inspection = m_content->inspection;
    inspection.path = EntryNames::displayName(nativePath);
    const QString shown = inspection.path;
    QByteArray bytes;
    const RegularFile::Status status = RegularFile::read(nativePath.constData(), limits.maxArchiveSize, &bytes);
    if (status == RegularFile::Status::TooLarge) {
        inspection.verdict = SkinInspection::Verdict::NotASkin;
        inspection.reason = SkinTexts::notASkin.arg(shown);
        return;
    }
    if (status != RegularFile::Status::Ok) {
        inspection.verdict = SkinInspection::Verdict::NotAnArchive;
        inspection.reason = SkinTexts::fileMissing.arg(shown);
        return;
    }
    Budget budget(limits, bytes.size());
    Level level = readLevel(bytes, budget);
    if (level.end == End::NotAnArchive) {
        inspection.verdict = SkinInspection::Verdict::NotAnArchive;
        inspection.reason = SkinTexts::notAnArchive.arg(shown);
        return;
    }
    End end = End::Complete;
    QList<Skin> skins = collect(level, budget, 0, &end);
    using Verdict = SkinInspection::Verdict;
    auto verdict = [&inspection](Verdict v, const QString &reason) {
        inspection.verdict = v;
        inspection.reason = reason;
    };
    if (skins.isEmpty()) {
        if (budget.modern)
            verdict(Verdict::ModernSkin, SkinTexts::modernSkin.arg(shown));
        else if (end == End::Damaged)
            verdict(Verdict::Damaged, SkinTexts::damaged.arg(shown));
        else
            verdict(Verdict::NotASkin, SkinTexts::notASkin.arg(shown));
        return;
    }
    if (!budget.hostility.isEmpty()) {
        verdict(Verdict::Refused, SkinTexts::refusedPrefix + budget.hostility);
        return;
    }
    if (end == End::Damaged) {
        verdict(Verdict::Damaged, SkinTexts::damaged.arg(shown));
        return;
    }
    for (const Skin &skin : std::as_const(skins)) {
        if (skin.state == State::Undecodable) {
            verdict(Verdict::UnknownMethod, SkinTexts::unknownMethod.arg(shown));
            return;
        }
        if (skin.state != State::Ok) {
            verdict(Verdict::Damaged, SkinTexts::damaged.arg(shown));
            return;
        }
    }
    // A main picture that is no picture (empty, a page, garbage) makes a player fall back to
    // its own skin: such a skin is not offered.
    QList<Skin> usable;
    QString unusableName;
    for (const Skin &skin : std::as_const(skins)) {
        if (QImage::fromData(skin.preview).isNull())
            unusableName = skin.previewName;
        else
            usable << skin;
    }
    if (usable.isEmpty()) {
        verdict(Verdict::Unusable, SkinTexts::unusable.arg(shown, unusableName));
        return;
    }
    inspection.verdict = usable.size() == 1 ? Verdict::Skin : Verdict::Pack;
    inspection.preview = usable[0].preview;
    inspection.pictures = usable[0].pictures;
    for (const Skin &skin : std::as_const(usable))
        inspection.skins << FoundSkin{skin.name, skin.preview, skin.pictures};
    m_content->skins = usable;
}

SkinArchive::~SkinArchive() = default;

SkinInspection SkinArchive::inspect() const
{
    return m_content->inspection;
}

int SkinArchive::skinCount() const
{
    return int(m_content->skins.size());
}

bool SkinArchive::extractTo(int skin, const QString &dir) const
{
    FolderTree target(
        UniqueFd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), FileOwner());
    return target.isOpen() && extractTo(skin, target) && target.sync();
}

bool SkinArchive::extractTo(int skin, FolderTree &target) const
{
    if (skin < 0 || skin >= m_content->skins.size())
        return false;
    // Folder by folder from the target's own descriptor, never through a link; what is made
    // belongs to the tree's owner.
    for (const SkinFile &file : std::as_const(m_content->skins[skin].files)) {
        if (!target.writeFile(file.path, file.data))
            return false;
    }
    return true;
}

} // namespace kv
