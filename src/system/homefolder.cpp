// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/homefolder.h"

#include "system/userhome.h"

#include <QDir>
#include <QFile>

#include <deque>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// As the kernel allows when it follows links itself.
constexpr int MaxLinks = 40;

UniqueFd openFolderAt(int dir, const char *name)
{
    return UniqueFd(retryOnEintr([&] { return ::openat(dir, name, FolderFlags); }));
}

std::optional<QString> relativeTo(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return std::nullopt;
    if (root == QLatin1String("/"))
        return path.mid(1);
    if (path == root)
        return QString();
    if (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'))
        return path.mid(root.size() + 1);
    return std::nullopt;
}

bool fail(WriteProblem *problem, WriteProblem::Kind kind, int error, const QString &place = {})
{
    problem->kind = kind;
    problem->error = error;
    problem->place = place;
    errno = error ? error : EPERM;
    return false;
}

// One folder made where missing and opened; true in made when it is new.
UniqueFd makeFolderAt(int dir, const QByteArray &name, mode_t mode, bool *made)
{
    *made = ::mkdirat(dir, name.constData(), mode) == 0;
    if (!*made && errno != EEXIST)
        return UniqueFd();
    return openFolderAt(dir, name.constData());
}

} // namespace

UniqueFd FolderTree::makeFolders(const QString &relative) const
{
    UniqueFd current(retryOnEintr([&] { return ::openat(m_root.get(), ".", FolderFlags); }));
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!current.valid())
            return current;
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            errno = EINVAL;
            return UniqueFd();
        }
        bool made = false;
        UniqueFd next = makeFolderAt(current.get(), QFile::encodeName(part), m_folderMode, &made);
        if (made && next.valid())
            AtomicFile::giveTo(next.get(), m_owner);
        current = std::move(next);
    }
    return current;
}

UniqueFd FolderTree::createFile(const QString &relative, mode_t mode) const
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString base = relative.mid(slash + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) {
        errno = EINVAL;
        return UniqueFd();
    }
    const UniqueFd folder = makeFolders(slash < 0 ? QString() : relative.left(slash));
    if (!folder.valid())
        return UniqueFd();
    const QByteArray name = QFile::encodeName(base);
    UniqueFd fd(retryOnEintr([&] {
        return ::openat(folder.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
    if (fd.valid())
        AtomicFile::giveTo(fd.get(), m_owner);
    return fd;
}

bool FolderTree::writeFile(const QString &relative, const QByteArray &data, mode_t mode)
{
    UniqueFd fd = createFile(relative, mode);
    if (!fd.valid())
        return false;
    // The file's folder and each above it got an entry (the file, or a folder made for it).
    QString folder = relative.section(QLatin1Char('/'), 0, -2, QString::SectionSkipEmpty);
    for (;;) {
        if (!m_changedFolders.contains(folder))
            m_changedFolders << folder;
        if (folder.isEmpty())
            break;
        folder = folder.section(QLatin1Char('/'), 0, -2);
    }
    if (!m_calls->writeAll(fd.get(), data))
        return false;
    // Started now, the write-back of all files runs side by side, and one journal commit at
    // the first fsync carries them all: a fsync of each as it is closed costs a commit each
    // (16 files of a skin: 9-27 ms on ext4 instead of 3-4 ms). Only a hint; its result is the
    // fsync's.
    (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    m_unsynced.push_back(std::move(fd));
    // Bounded, as the descriptors held open are.
    constexpr size_t MaxUnsynced = 64;
    return m_unsynced.size() < MaxUnsynced || syncFiles();
}

bool FolderTree::syncFiles()
{
    int error = 0;
    for (UniqueFd &fd : m_unsynced) {
        // fsync, not fdatasync: the owner and mode given to the file count as much as its bytes.
        if (m_calls->fsync(fd.get()) != 0 && error == 0)
            error = errno;
        // A failure at close is a failed write too (some file systems report it only there).
        if (m_calls->close(fd.release()) != 0 && error == 0)
            error = errno;
    }
    m_unsynced.clear();
    errno = error;
    return error == 0;
}

bool FolderTree::sync()
{
    if (!syncFiles())
        return false;
    if (!m_changedFolders.contains(QString()))
        m_changedFolders << QString();
    for (const QString &relative : std::as_const(m_changedFolders)) {
        const UniqueFd folder = makeFolders(relative);
        if (!folder.valid() || m_calls->fsync(folder.get()) != 0)
            return false;
    }
    m_changedFolders.clear();
    return true;
}

HomeFolder::HomeFolder()
    : HomeFolder(UserHome::path())
{
}

HomeFolder::HomeFolder(const QString &home)
    : m_path(home.isEmpty() ? QString() : QDir::cleanPath(home))
{
    if (!m_path.startsWith(QLatin1Char('/')))
        return;
    // The home itself may be reached through links (/home on another disk); that is the
    // system's business. Below it, every step is checked.
    m_fd = UniqueFd(retryOnEintr([&] { return ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    struct stat st = {};
    if (!m_fd.valid() || ::fstat(m_fd.get(), &st) != 0) {
        m_fd.reset();
        return;
    }
    const std::optional<Account> account = UserHome::account(st.st_uid);
    m_owner = {st.st_uid, account ? account->gid : st.st_gid};
    char real[PATH_MAX];
    if (::realpath(QFile::encodeName(m_path).constData(), real))
        m_realPath = QFile::decodeName(real);
}

bool HomeFolder::walk(const QString &path, bool lastIsFile, bool create, UniqueFd *folder, QByteArray *name,
                      WriteProblem *problem, QString *resolved) const
{
    *problem = {};
    if (path.isEmpty())
        return fail(problem, WriteProblem::Kind::NoHome, ENOENT);
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')))
        return fail(problem, WriteProblem::Kind::System, EINVAL);

    // Inside the home the rules hold; elsewhere the walk starts at the root.
    std::optional<QString> relative = isOpen() ? relativeTo(clean, m_path) : std::nullopt;
    if (!relative && isOpen())
        relative = relativeTo(clean, m_realPath);
    const bool confined = relative.has_value();
    const QString basePath = confined ? m_path : QStringLiteral("/");
    if (!confined)
        relative = clean.mid(1);
    const FileOwner owner = confined ? m_owner : FileOwner();

    std::vector<UniqueFd> folders;
    folders.emplace_back(retryOnEintr([&] {
        return confined ? ::openat(m_fd.get(), ".", FolderFlags) : ::open("/", FolderFlags);
    }));
    if (!folders.back().valid())
        return fail(problem, WriteProblem::Kind::System, errno);

    struct Part
    {
        QByteArray name;
        QString link; // the link whose target this part is, if any
    };
    std::deque<Part> pending;
    for (const QString &part : relative->split(QLatin1Char('/'), Qt::SkipEmptyParts))
        pending.push_back({QFile::encodeName(part), {}});
    QStringList names;
    const auto here = [&](const QByteArray &last) {
        QStringList all = names;
        all << QFile::decodeName(last);
        return QDir::cleanPath(basePath + QLatin1Char('/') + all.join(QLatin1Char('/')));
    };
    const auto finish = [&](const QByteArray &last) {
        *folder = std::move(folders.back());
        *name = last;
        if (resolved)
            *resolved = here(last);
        return true;
    };

    bool throughLink = false;
    int links = 0;
    while (!pending.empty()) {
        const Part part = pending.front();
        pending.pop_front();
        if (part.name.isEmpty() || part.name == ".")
            continue;
        if (part.name == "..") {
            if (names.isEmpty()) {
                if (confined)
                    return fail(problem, WriteProblem::Kind::LinkOutsideHome, EXDEV, part.link);
                continue;
            }
            names.removeLast();
            folders.pop_back();
            continue;
        }
        const bool last = pending.empty();
        const int dir = folders.back().get();
        struct stat st = {};
        if (::fstatat(dir, part.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(problem, WriteProblem::Kind::System, errno, here(part.name));
            if (!part.link.isEmpty())
                return fail(problem, WriteProblem::Kind::DanglingLink, ENOENT, part.link);
            if (last && lastIsFile)
                return finish(part.name);
            if (!create)
                return fail(problem, WriteProblem::Kind::System, ENOENT, here(part.name));
            bool made = false;
            UniqueFd next = makeFolderAt(dir, part.name, 0777, &made);
            if (!next.valid())
                return fail(problem, WriteProblem::Kind::System, errno, here(part.name));
            if (made)
                AtomicFile::giveTo(next.get(), owner);
            names << QFile::decodeName(part.name);
            folders.push_back(std::move(next));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks)
                return fail(problem, WriteProblem::Kind::System, ELOOP, here(part.name));
            QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, Qt::Uninitialized);
            const ssize_t n = ::readlinkat(dir, part.name.constData(), target.data(), size_t(target.size()));
            if (n < 0 || n >= target.size())
                return fail(problem, WriteProblem::Kind::System, n < 0 ? errno : ELOOP, here(part.name));
            target.truncate(n);
            const QString link = here(part.name);
            QString rest = QFile::decodeName(target);
            if (rest.startsWith(QLatin1Char('/'))) {
                const QString cleanTarget = QDir::cleanPath(rest);
                std::optional<QString> inside = relativeTo(cleanTarget, basePath);
                if (!inside && confined)
                    inside = relativeTo(cleanTarget, m_realPath);
                if (!inside)
                    return fail(problem, WriteProblem::Kind::LinkOutsideHome, EXDEV, cleanTarget);
                rest = *inside;
                folders.resize(1);
                names.clear();
            }
            const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (auto it = parts.crbegin(); it != parts.crend(); ++it)
                pending.push_front({QFile::encodeName(*it), link});
            throughLink = true;
            continue;
        }
        if (confined && throughLink && st.st_uid != m_owner.uid)
            return fail(problem, WriteProblem::Kind::LinkNotOwned, EPERM, here(part.name));
        if (last && lastIsFile)
            return finish(part.name);
        if (!S_ISDIR(st.st_mode))
            return fail(problem, WriteProblem::Kind::NotAFolder, ENOTDIR, here(part.name));
        UniqueFd next = openFolderAt(dir, part.name.constData());
        if (!next.valid())
            return fail(problem, WriteProblem::Kind::System, errno, here(part.name));
        names << QFile::decodeName(part.name);
        folders.push_back(std::move(next));
    }
    if (lastIsFile)
        return fail(problem, WriteProblem::Kind::System, EISDIR, clean);
    *folder = std::move(folders.back());
    if (resolved)
        *resolved = QDir::cleanPath(basePath + QLatin1Char('/') + names.join(QLatin1Char('/')));
    return true;
}

UniqueFd HomeFolder::openFolder(const QString &path, bool create, WriteProblem *problem) const
{
    UniqueFd folder;
    QByteArray unused;
    if (!walk(path, false, create, &folder, &unused, problem, nullptr))
        return UniqueFd();
    return folder;
}

bool HomeFolder::contains(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    return isOpen() && (relativeTo(clean, m_path) || relativeTo(clean, m_realPath));
}

FileOwner HomeFolder::ownerFor(const QString &path) const
{
    return contains(path) ? m_owner : FileOwner();
}

FolderTree HomeFolder::folderTree(const QString &path, WriteProblem *problem) const
{
    UniqueFd folder = openFolder(path, true, problem);
    return FolderTree(std::move(folder), ownerFor(path));
}

bool HomeFolder::locateFile(const QString &path, UniqueFd *folder, QByteArray *name, WriteProblem *problem,
                            QString *resolved) const
{
    return walk(path, true, true, folder, name, problem, resolved);
}

} // namespace kv
