// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kv {

// A skin's pictures (BMP, PNG) as stored in its folder, by their name in lower case
// ("titlebar.bmp"): what its main window is drawn from.
using SkinPictures = QHash<QString, QByteArray>;

class SkinArchive;

// One classic skin found in a downloaded file.
struct FoundSkin
{
    QString name;          // its folder's name, or the inner archive's without extension; empty at the top
    QByteArray preview;    // the main window picture as stored (BMP or PNG bytes)
    SkinPictures pictures; // all of its pictures
};

// What a finished download is, as far as skins go.
struct SkinInspection
{
    enum class Verdict {
        NotASkin,      // an archive that holds no classic skin
        Skin,          // one classic skin that can be installed
        Refused,       // an archive that would be a skin but is hostile (traversal, bomb, links, ...)
        Pack,          // several classic skins (folders, or .wsz inside): each is installed
        NotAnArchive,  // any other file
        Damaged,       // an archive that cannot be read to its end
        ModernSkin,    // a Winamp modern skin (skin.xml, .wal), which no player here loads
        UnknownMethod, // a skin packed with a compression the library cannot decode
        Unusable,      // a skin whose main window picture is no picture
    };
    Verdict verdict = Verdict::NotASkin;
    QString reason;        // for every verdict but Skin and Pack: one Chinese sentence saying why
    QByteArray preview;    // for Skin and Pack: the (first) skin's main window picture
    SkinPictures pictures; // for Skin and Pack: all of the (first) skin's pictures
    QList<FoundSkin> skins;
    QString path; // the file, readable (its name decoded for display)
    // The archive as it was checked, for use(); null for a file that holds no usable skin.
    std::shared_ptr<const SkinArchive> archive;

    bool usable() const { return verdict == Verdict::Skin || verdict == Verdict::Pack; }
};

// The result of using a skin: one Chinese line per player, or the advice to install one.
struct SkinUseReport
{
    bool anyPlayerGotIt = false; // installed into at least one player
    QStringList lines;
    bool anyPlayerSelected = false; // chosen in at least one player
    // The running players (by name) that got the skin for their next start and can be
    // restarted now to show it: the notice offers each a button, never more.
    QStringList restartOffers = {};
};

// Recognises downloaded skins and hands them to the media players that use classic skins.
// Both calls are bounded: they read at most the archive's limits and wait on no player for
// more than a short deadline.
class SkinUse
{
public:
    virtual ~SkinUse() = default;
    // Opens and checks the file by the bytes of its name (a name in GBK opens too).
    virtual SkinInspection inspect(const QByteArray &nativePath) const = 0;
    // Installs what inspect() found, from what it read then: the file is not opened again.
    virtual SkinUseReport use(const SkinInspection &inspection) = 0;
    // use() off the calling thread, so that a window never waits for a player or the bus:
    // done gets the report once the work is done, on a thread of the skin support's own. The
    // work goes on when its caller has gone.
    virtual void useInBackground(const SkinInspection &inspection,
                                 std::function<void(const SkinUseReport &)> done) = 0;
    // Both at once, for a file used right away.
    SkinUseReport useFile(const QString &path);
    // Restarts a player a report offered, on the user's word: one Chinese line saying how it
    // went. Bounded like use().
    virtual QString restart(const QString &player)
    {
        Q_UNUSED(player);
        return {};
    }
};

// The players installed on this machine (Audacious, Qmmp), found afresh on each use.
std::unique_ptr<SkinUse> makeSkinUse();

// Whether a use in the background is still at work: the program's end abandons it whole
// rather than wait (what it unpacked a later run removes; a settings file is replaced whole
// or not at all), and must then not destroy what it works with.
bool skinUseUnderWay();

// Whether the notice of a file is a skin's: one to use, or one that cannot be used and says why.
// Any other file, an archive without a skin included, gets the notice of an ordinary file.
inline bool isSkinNotice(const SkinInspection &inspection)
{
    using Verdict = SkinInspection::Verdict;
    switch (inspection.verdict) {
    case Verdict::Skin:
    case Verdict::Pack:
    case Verdict::Refused:
    case Verdict::ModernSkin:
    case Verdict::UnknownMethod:
    case Verdict::Unusable:
        return true;
    case Verdict::NotASkin:
    case Verdict::NotAnArchive:
    case Verdict::Damaged:
        return false;
    }
    return false;
}

} // namespace kv
