// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skincompletion.h"

#include "system/homefolder.h"
#include "system/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

// Fills the gaps of an unpacked skin folder with pictures from a default skin. Each required entry
// is first looked up and decoded in the folder, and what is lacking or undecodable is paired with
// a source; only when every gap has one are broken files removed and the sources written and
// synced.
constexpr qint64 maxPictureSize = 8 * 1024 * 1024;

// The picture of one of the names in folder's top level (any case, BMP or PNG), or empty.
QString pictureIn(const QString &folder, const QStringList &names)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &file : files) {
        const QString folded = file.toCaseFolded();
        for (const QString &name : names) {
            // Only the file's name is folded, so the required names must come in lower case
            // already.
            if (folded == name + QLatin1String(".bmp") || folded == name + QLatin1String(".png"))
                return QDir(folder).filePath(file);
        }
    }
    return {};
}

bool isPicture(const QString &path)
{
    QByteArray bytes;
    // A file over the size limit fails the read and so counts as no picture.
    return RegularFile::read(path, maxPictureSize, &bytes) == RegularFile::Status::Ok && !QImage::fromData(bytes).isNull();
}

} // namespace

// calls is kept by reference and must outlive this object.
SkinCompletion::SkinCompletion(QStringList required, QString defaultSkin, const FileCalls &calls)
    : m_required(std::move(required))
    , m_defaultSkin(std::move(defaultSkin))
    , m_calls(calls)
{
}

SkinCompletion::Outcome SkinCompletion::complete(const QString &folder, QStringList *missing) const
{
    missing->clear();
    QList<std::pair<QString, QString>> copies; // from, file name in folder
    QStringList broken;
    for (const QString &required : m_required) {
        const QStringList names = required.split(QLatin1Char('|'));
        const QString present = pictureIn(folder, names);
        if (!present.isEmpty() && isPicture(present))
            continue;
        *missing << names[0];
        if (!present.isEmpty())
            broken << present;
        // An empty path would make QDir list the current directory, hence the guard.
        const QString source = m_defaultSkin.isEmpty() ? QString() : pictureIn(m_defaultSkin, names);
        if (source.isEmpty() || !isPicture(source))
            continue;
        // The source keeps its own file name: a lacking "numbers|nums_ex" may be filled by
        // nums_ex.bmp, though *missing says "numbers".
        copies << std::pair<QString, QString>{source, QFileInfo(source).fileName()};
    }
    // Fewer copies than missing names means a gap without a source; returning here leaves the
    // folder untouched.
    if (copies.size() != missing->size())
        return Outcome::Incomplete;
    if (copies.isEmpty())
        return Outcome::Complete;
    // Removed first, as the replacement may be named differently: a broken CBUTTONS.BMP would
    // otherwise stay beside the new cbuttons.png.
    for (const QString &file : std::as_const(broken)) {
        if (::unlink(QFile::encodeName(file).constData()) != 0)
            return Outcome::WriteFailed;
    }
    // Written as whole as the unpacked files, and on disk before the skin is put in place.
    FolderTree tree(UniqueFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), FileOwner(),
                    0755, m_calls);
    if (!tree.isOpen())
        return Outcome::WriteFailed;
    for (const auto &[from, name] : std::as_const(copies)) {
        QByteArray bytes;
        if (RegularFile::read(from, maxPictureSize, &bytes) != RegularFile::Status::Ok)
            return Outcome::Incomplete;
        if (!tree.writeFile(name, bytes))
            return Outcome::WriteFailed;
    }
    return tree.sync() ? Outcome::Complete : Outcome::WriteFailed;
}

} // namespace kv
