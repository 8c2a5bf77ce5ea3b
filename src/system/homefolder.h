// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system/atomicfile.h"
#include "system/regularfile.h"
#include "system/uniquefd.h"

#include <QByteArray>
#include <QString>

namespace kv {

// Why nothing was written; the caller words it for the user.
struct WriteProblem
{
    enum class Kind {
        None,
        System,           // error says why (ENOSPC, EACCES, ENAMETOOLONG, ...)
        NoHome,           // no home to write into
        LinkOutsideHome,  // place: where the link points
        LinkNotOwned,     // place: what the link reaches, which is not the home owner's
        DanglingLink,     // place: the link, which points to nothing
        NotAFolder,       // place: what stands where a folder must be
    };
    Kind kind = Kind::None;
    int error = 0;
    QString place;
};

// Folders and files below a folder opened once: every step is an openat() from there with
// O_NOFOLLOW, so no link put in between can send a write elsewhere; what is made belongs to
// the given owner. The extraction of a skin writes through it.
class FolderTree
{
public:
    FolderTree(UniqueFd root, FileOwner owner, mode_t folderMode = 0755)
        : m_root(std::move(root)), m_owner(owner), m_folderMode(folderMode)
    {
    }
    bool isOpen() const { return m_root.valid(); }
    int fd() const { return m_root.get(); }
    const FileOwner &owner() const { return m_owner; }

    // The folder at relative ("a/b"), made where missing; an invalid descriptor, errno set,
    // when a part of it is a link or not a folder.
    UniqueFd makeFolders(const QString &relative) const;
    // A new file at relative (its folders made), never an existing one or a link.
    UniqueFd createFile(const QString &relative, mode_t mode = 0644) const;

private:
    UniqueFd m_root;
    FileOwner m_owner;
    mode_t m_folderMode;
};

// The user's home as the program writes into it. Paths inside the home are walked folder by
// folder from the home's own descriptor: a link on the way, or in a settings file's place, is
// followed only to a place inside the same home that belongs to the home's owner, and a
// dangling one is never made into a file or folder. Folders and files made belong to the
// home's owner, whoever runs the program (root by sudo on a user's home). Paths outside the
// home (an XDG folder the user put elsewhere) are the user's own choice: links there are
// followed, but never a dangling one in the last place.
class HomeFolder
{
public:
    explicit HomeFolder(const QString &home);
    // The home of UserHome::path().
    HomeFolder();

    bool isOpen() const { return m_fd.valid(); }
    const QString &path() const { return m_path; }
    // The home's owner and that user's group.
    FileOwner owner() const { return m_owner; }
    // Whom what is made at path belongs to: the home's owner inside the home, else whoever runs.
    FileOwner ownerFor(const QString &path) const;
    bool contains(const QString &path) const;

    // The folder at path, made (with its parents) where missing when create.
    UniqueFd openFolder(const QString &path, bool create, WriteProblem *problem) const;
    FolderTree folderTree(const QString &path, WriteProblem *problem) const;

    // Where a file is: its folder (made when missing) and its name there, with a link in its
    // place resolved by the rules above. resolved, when given, gets the file's real path.
    bool locateFile(const QString &path, UniqueFd *folder, QByteArray *name, WriteProblem *problem,
                    QString *resolved = nullptr) const;

private:
    bool walk(const QString &path, bool lastIsFile, bool create, UniqueFd *folder, QByteArray *name,
              WriteProblem *problem, QString *resolved) const;

    QString m_path;
    QString m_realPath;
    UniqueFd m_fd;
    FileOwner m_owner;
};

} // namespace kv
