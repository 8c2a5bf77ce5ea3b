// SPDX-License-Identifier: GPL-3.0-or-later
// Installing a skin into a player's folder and editing the players' settings files, on real
// files in temporary folders.
#include "skinzip.h"
#include "skins/configtext.h"
#include "skins/skinarchive.h"
#include "skins/skininstaller.h"
#include "system/ownprocess.h"
#include "skins/skintexts.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using kv::ConfigText;
using kv::SkinArchive;
using kv::SkinInstaller;
namespace Texts = kv::SkinTexts;

namespace {

// Exercises SkinInstaller and ConfigText on real files, with paths inside a temporary folder that
// init() replaces before each test row, so no row sees another's files. The install tests have
// skinArchive() write a small zip with a chosen main.bmp, pass it to SkinInstaller::install, then
// check the returned folder, the error text and what is left on disk; different bitmap bytes tell
// which archive a folder came from. The settings tests are mostly tables: withValue and valueOf
// work on bytes alone, setValue on a file, and the last test reads the result back through
// QSettings.
QByteArray contents(const QString &path)
{
    // The marker keeps a file that cannot be opened apart from an empty one, which would otherwise
    // both compare equal to an empty array.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Empties a file that already exists. A short write counts as failure, and the file is closed on
// return, so callers can read the path or change its mode at once.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// QDir::Hidden is needed because the names begin with a dot. Only the given folder itself is
// searched, not its parent or its subfolders.
QStringList hiddenLeftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".kvvelmoria-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

// QtTest runs the private slots in the order declared here. A slot ending in _data fills the table
// for the slot of the same name without that ending, so the two names must be changed together.
class TestSkinInstall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void installsIntoAFolderOfItsOwn();
    void sameSkinReusesItsFolder();
    void neverOverwritesWhatIsThere_data();
    void neverOverwritesWhatIsThere();
    void folderThatCannotBeMade();
    void leftoversOfEndedRunsAreRemoved();
    void longNameStillNumbered();
    void folderName_data();
    void folderName();

    void editKeepsOtherLines_data();
    void editKeepsOtherLines();
    void valueOf_data();
    void valueOf();
    void settingsFile_data();
    void settingsFile();
    void settingsStringReadsBackInQt_data();
    void settingsStringReadsBackInQt();

private:
    QString skinArchive(const QString &name, const QByteArray &main);
    // Held by pointer so that init() can replace it: the assignment destroys the previous
    // QTemporaryDir, which deletes its folder and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSkinInstall::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // When this fails, QtTest skips the test row instead of running it with an unusable path.
    QVERIFY(m_dir->isValid());
}

// The bytes in main are what tests later look for in the installed main.bmp. QVERIFY returns
// without a value and so cannot be used here; a failed write is reported as an empty path, and the
// caller's own checks then fail.
QString TestSkinInstall::skinArchive(const QString &name, const QByteArray &main)
{
    const QString path = m_dir->filePath(name);
    return writeZip(path, minimalSkin(QStringLiteral("inner"), main)) ? path : QString();
}

void TestSkinInstall::installsIntoAFolderOfItsOwn()
{
    // Neither player nor Skins exists yet, so the install has to make both levels as well as the
    // skin's own folder.
    const QString skins = m_dir->filePath(QStringLiteral("player/Skins"));
    QString error;
    const QString folder = SkinInstaller::install(SkinArchive(skinArchive(QStringLiteral("Blue.wsz"), bitmap("blue"))),
                                                  skins, QStringLiteral("Blue"), &error);
    QCOMPARE(folder, QDir(skins).filePath(QStringLiteral("Blue")));
    QVERIFY(error.isEmpty());
    QCOMPARE(contents(folder + QStringLiteral("/main.bmp")), bitmap("blue"));
    QVERIFY(QFile::exists(folder + QStringLiteral("/pledit.txt")));
    QCOMPARE(hiddenLeftovers(skins), QStringList());
    // Readable by the players like any folder the user made.
    QVERIFY(QFile::permissions(folder) & QFileDevice::ReadOther);
}

void TestSkinInstall::sameSkinReusesItsFolder()
{
    const QString skins = m_dir->filePath(QStringLiteral("Skins"));
    const SkinArchive archive(skinArchive(QStringLiteral("Blue.wsz"), bitmap("blue")));
    QString error;
    const QString first = SkinInstaller::install(archive, skins, QStringLiteral("Blue"), &error);
    // The name is taken now, but by the same skin, so the same path comes back. With other content
    // under that name the result would be "Blue (2)", as neverOverwritesWhatIsThere() shows.
    const QString second = SkinInstaller::install(archive, skins, QStringLiteral("Blue"), &error);
    QCOMPARE(second, first);
    // The listing includes hidden entries, so it rules out both a numbered copy and a forgotten
    // temporary folder.
    QCOMPARE(QDir(skins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Blue")});
}

void TestSkinInstall::neverOverwritesWhatIsThere_data()
{
    // The words are matched by the if chains in the test. "link" has no comparison of its own and
    // falls into the last else, so a new kind needs its own branch before that.
    QTest::addColumn<QString>("present");
    QTest::newRow("another skin of that name") << QStringLiteral("skin");
    QTest::newRow("an empty folder of the user's") << QStringLiteral("folder");
    QTest::newRow("a file of the user's") << QStringLiteral("file");
    QTest::newRow("a link of the user's") << QStringLiteral("link");
}

void TestSkinInstall::neverOverwritesWhatIsThere()
{
    QFETCH(QString, present);
    const QString skins = m_dir->filePath(QStringLiteral("Skins"));
    const QString taken = QDir(skins).filePath(QStringLiteral("Blue"));
    // The folder must exist beforehand, since neither writing a file nor making a link creates the
    // parent.
    QVERIFY(QDir().mkpath(skins));
    QString error;
    if (present == QLatin1String("skin"))
        QVERIFY(!SkinInstaller::install(SkinArchive(skinArchive(QStringLiteral("a.wsz"), bitmap("other"))), skins,
                                        QStringLiteral("Blue"), &error).isEmpty());
    else if (present == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(taken));
    else if (present == QLatin1String("file"))
        QVERIFY(writeFile(taken, "the user's"));
    else
        QVERIFY(QFile::link(m_dir->path(), taken));
    // Only the "file" row uses this. isFile() follows links, and the link here leads to a folder,
    // so the other rows leave it empty.
    const QByteArray before = QFileInfo(taken).isFile() ? contents(taken) : QByteArray();

    const QString folder = SkinInstaller::install(SkinArchive(skinArchive(QStringLiteral("Blue.wsz"), bitmap("blue"))),
                                                  skins, QStringLiteral("Blue"), &error);
    // Whatever occupies "Blue", the new skin goes to the first numbered name. Even an empty folder
    // counts as taken, and a link to a folder is not installed into.
    QCOMPARE(folder, QDir(skins).filePath(QStringLiteral("Blue (2)")));
    QCOMPARE(contents(folder + QStringLiteral("/main.bmp")), bitmap("blue"));
    if (present == QLatin1String("skin"))
        QCOMPARE(contents(taken + QStringLiteral("/main.bmp")), bitmap("other"));
    else if (present == QLatin1String("folder"))
        QVERIFY(QDir(taken).isEmpty());
    else if (present == QLatin1String("file"))
        QCOMPARE(contents(taken), before);
    else
        QCOMPARE(QFileInfo(taken).symLinkTarget(), m_dir->path());
    QCOMPARE(hiddenLeftovers(skins), QStringList());
}

void TestSkinInstall::folderThatCannotBeMade()
{
    // A file where the player's folder should be: nothing can be made below it.
    const QString blocker = m_dir->filePath(QStringLiteral("player"));
    QVERIFY(writeFile(blocker, "not a folder"));
    const QString skins = blocker + QStringLiteral("/Skins");
    QString error;
    const QString folder = SkinInstaller::install(SkinArchive(skinArchive(QStringLiteral("Blue.wsz"), bitmap("blue"))),
                                                  skins, QStringLiteral("Blue"), &error);
    QVERIFY(folder.isEmpty());
    // The message names both the folder that was wanted and the file in its way. Passing two
    // strings to one arg() call fills both places in a single pass, so a percent sign in a path is
    // not taken for a placeholder.
    QCOMPARE(error, Texts::folderFailedBecause.arg(skins, Texts::reasonNotAFolder.arg(blocker)));
    QCOMPARE(contents(blocker), QByteArray("not a folder"));
}

// A run killed while it unpacked leaves its temporary folder; a later run removes it once its
// run has ended, and never touches one whose run is still at work. The unpacking itself
// happens beside the skins folder, where no player lists it.
void TestSkinInstall::leftoversOfEndedRunsAreRemoved()
{
    const QString player = m_dir->filePath(QStringLiteral("player"));
    const QString skins = player + QStringLiteral("/Skins");
    QVERIFY(QDir().mkpath(skins));
    // A real process supplies an id and start time that belonged to a run and no longer do.
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    // Read while the process is alive: once waitForFinished() has collected it, the id no longer
    // refers to it.
    const std::optional<quint64> endedStart = kv::OwnProcess::startOf(endedPid);
    QVERIFY(endedStart);
    ended.kill();
    QVERIFY(ended.waitForFinished());
    const QString ofEnded = QStringLiteral(".kvvelmoria-%1-%2-").arg(endedPid).arg(*endedStart);
    // This test's own process plays the run still at work, so a folder with its id and true start
    // time has to stay.
    const QString ofThis = QStringLiteral(".kvvelmoria-%1-%2-").arg(::getpid()).arg(*kv::OwnProcess::startOf(::getpid()));
    // An id taken over by another process since: that run has ended too.
    const QString ofReused = QStringLiteral(".kvvelmoria-%1-%2-").arg(::getpid()).arg(*kv::OwnProcess::startOf(::getpid()) + 1);
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile(outside + QStringLiteral("/keep")).open(QIODevice::WriteOnly));
    // Covers both places a leftover can be, beside the skins folder and inside it. The last one
    // names no run and is given an old time further down.
    const QStringList gone{player + '/' + ofEnded + QStringLiteral("abc123"), skins + '/' + ofEnded + QStringLiteral("def456"),
                           player + '/' + ofReused + QStringLiteral("ghi789"), skins + QStringLiteral("/.kvvelmoria-Ab12Cd")};
    // The first belongs to a live run; the other two carry no process id and have only just been
    // made.
    const QStringList kept{player + '/' + ofThis + QStringLiteral("zzz999"), skins + QStringLiteral("/.kvvelmoria-Fresh1"),
                           player + QStringLiteral("/.kvvelmoria-notours")};
    for (const QString &folder : gone + kept) {
        // A file two levels down means removal has to be recursive, and lets the check at the end
        // see that a kept folder was not emptied.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        QVERIFY(QFile(folder + QStringLiteral("/inner/main.bmp")).open(QIODevice::WriteOnly));
    }
    // Left by a version that named no run: removed once it is an hour old.
    const timespec old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    // Has to come after the loop, because making "inner" sets the folder's modification time to
    // now. 7200 seconds is two hours, well past the limit of one hour.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(skins + QStringLiteral("/.kvvelmoria-Ab12Cd")).constData(), old, 0), 0);
    // A link with such a name is not followed.
    QVERIFY(QFile::link(outside, player + '/' + ofEnded + QStringLiteral("link00")));

    QString error;
    QString unpackedIn;
    // This overload hands the callback the unpacked folder before the install is finished;
    // absolutePath() gives the parent of that folder, which should be the player's folder and not
    // Skins.
    const QString folder = SkinInstaller::install(SkinArchive(skinArchive(QStringLiteral("Blue.wsz"), bitmap("blue"))), 0,
                                                  skins, QStringLiteral("Blue"), &error, [&](const QString &unpacked) {
                                                      unpackedIn = QFileInfo(unpacked).absolutePath();
                                                      return true;
                                                  });
    QCOMPARE(folder, skins + QStringLiteral("/Blue"));
    QCOMPARE(unpackedIn, player);
    for (const QString &path : gone)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(QFile::exists(path + QStringLiteral("/inner/main.bmp")), qPrintable(path));
    // Had the link been followed while clearing up, this file in its target would be gone.
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep")));
}

// A name as long as a file name may be (255 bytes): another skin of that name still gets a
// numbered folder, shortened by whole characters, instead of "cannot write the skin folder".
void TestSkinInstall::longNameStillNumbered()
{
    const QString skins = m_dir->filePath(QStringLiteral("Skins"));
    const QString name(85, QChar(0x76AE)); // 皮, three bytes in UTF-8
    QCOMPARE(QFile::encodeName(name).size(), 255);
    QString error;
    const QString first = SkinInstaller::install(SkinArchive(skinArchive(QStringLiteral("a.wsz"), bitmap("a"))), skins,
                                                 name, &error);
    // The full 255 bytes are still a valid name, so the first install uses it unshortened.
    QCOMPARE(first, QDir(skins).filePath(name));
    const QString second = SkinInstaller::install(SkinArchive(skinArchive(QStringLiteral("b.wsz"), bitmap("b"))), skins,
                                                  name, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // " (2)" takes 4 bytes, leaving 251 for the name. 83 characters are 249 bytes, 253 in total;
    // 84 would be 252 and make 256, one too many.
    QCOMPARE(second, QDir(skins).filePath(name.left(83) + QStringLiteral(" (2)")));
    QCOMPARE(contents(second + QStringLiteral("/main.bmp")), bitmap("b"));
}

void TestSkinInstall::folderName_data()
{
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("folder");
    QTest::newRow("wsz") << QStringLiteral("/d/Blue Steel.wsz") << QStringLiteral("Blue Steel");
    // Only the last ending goes, since the one before it is not that of an archive.
    QTest::newRow("dots in the name") << QStringLiteral("/d/Blue.v2.zip") << QStringLiteral("Blue.v2");
    QTest::newRow("Chinese") << QStringLiteral("/d/蓝色经典.wsz") << QStringLiteral("蓝色经典");
    QTest::newRow("no extension") << QStringLiteral("/d/download") << QStringLiteral("download");
    // Without its ending the name is a single dot, which cannot name a new folder, so the fallback
    // "skin" is used.
    QTest::newRow("hidden") << QStringLiteral("/d/..wsz") << QStringLiteral("skin");
    // Audacious keeps the folder in a "skin=" line of its settings, unescaped.
    QTest::newRow("line breaks") << QStringLiteral("/d/Blue\n[audacious]\r\nshow_interface=FALSE\n.wsz")
                                 << QStringLiteral("Blue[audacious]show_interface=FALSE");
    // Nothing remains once the control characters are gone, which leads to the same fallback.
    QTest::newRow("only control characters") << QStringLiteral("/d/\n\t.wsz") << QStringLiteral("skin");
    // Audacious takes a folder named like an archive for one and shows its default skin.
    QTest::newRow("a skin zipped again") << QStringLiteral("/d/Blue.wsz.zip") << QStringLiteral("Blue");
    // First .zip goes, then .TAR.BZ2, so endings are taken off repeatedly and without regard to
    // case.
    QTest::newRow("archive endings in any case") << QStringLiteral("/d/Blue.TAR.BZ2.zip") << QStringLiteral("Blue");
    QTest::newRow("a version is no archive") << QStringLiteral("/d/Blue.v2.zip") << QStringLiteral("Blue.v2");
    // Here .wsz goes and ".zip" is left. Its leading dot is dropped but the word stays, so the
    // result is not the fallback.
    QTest::newRow("only archive endings") << QStringLiteral("/d/.zip.wsz") << QStringLiteral("zip");
}

void TestSkinInstall::folderName()
{
    QFETCH(QString, download);
    QFETCH(QString, folder);
    // Works on the text of the path alone; none of the files under /d exist.
    QCOMPARE(SkinInstaller::folderName(download), folder);
}

void TestSkinInstall::editKeepsOtherLines_data()
{
    // Both columns hold the whole file, so a change to any other byte fails the row, blank lines
    // included. Section, key and new value are fixed in the test: skins, skin and /new.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("key replaced where it is")
        << QByteArray("[audacious]\nvolume=80\n\n[skins]\nplayer_x=3\nskin=/old\nplayer_y=4\n\n[x]\ny=1\n")
        << QByteArray("[audacious]\nvolume=80\n\n[skins]\nplayer_x=3\nskin=/new\nplayer_y=4\n\n[x]\ny=1\n");
    // The new line goes after the last entry, before the blank line that separates the sections.
    QTest::newRow("key added at the end of its section")
        << QByteArray("[skins]\nplayer_x=3\n\n[x]\ny=1\n") << QByteArray("[skins]\nplayer_x=3\nskin=/new\n\n[x]\ny=1\n");
    // A blank line is put before a section that is appended; the next row shows that an empty file
    // gets none.
    QTest::newRow("section added at the end")
        << QByteArray("[audacious]\nvolume=80\n") << QByteArray("[audacious]\nvolume=80\n\n[skins]\nskin=/new\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray("[skins]\nskin=/new\n");
    // The missing newline stays missing, as only the value is replaced.
    QTest::newRow("no newline at the end") << QByteArray("[skins]\nskin=/old") << QByteArray("[skins]\nskin=/new");
    QTest::newRow("a longer key is another key")
        << QByteArray("[skins]\nskin_scale=2\n") << QByteArray("[skins]\nskin_scale=2\nskin=/new\n");
    QTest::newRow("the key in another section stays")
        << QByteArray("[other]\nskin=keep\n[skins]\n") << QByteArray("[other]\nskin=keep\n[skins]\nskin=/new\n");
    // The key's line is rewritten as a whole, so the spaces around = are not kept.
    QTest::newRow("spaces around =") << QByteArray("[skins]\nskin = /old\n") << QByteArray("[skins]\nskin=/new\n");
    // The players keep the last value they read (Audacious 4.2 and Qmmp 1.6, each run with
    // such a file): that line is changed, the others stay as they were.
    QTest::newRow("key twice: the last one")
        << QByteArray("[skins]\nskin=/a\nskin=/b\n\n[x]\ny=1\n") << QByteArray("[skins]\nskin=/a\nskin=/new\n\n[x]\ny=1\n");
    QTest::newRow("section twice: the key in the later one")
        << QByteArray("[skins]\nskin=/a\n\n[x]\ny=1\n\n[skins]\nskin=/b\n")
        << QByteArray("[skins]\nskin=/a\n\n[x]\ny=1\n\n[skins]\nskin=/new\n");
    // The last line holding the key decides, not the last section of that name. The key is
    // therefore changed in the first section and not added to the second.
    QTest::newRow("section twice, the key only in the first")
        << QByteArray("[skins]\nskin=/a\n\n[skins]\nplayer_x=3\n")
        << QByteArray("[skins]\nskin=/new\n\n[skins]\nplayer_x=3\n");
    QTest::newRow("section twice, no key: added to the later one")
        << QByteArray("[skins]\nplayer_x=3\n\n[x]\ny=1\n[skins]\nplayer_y=4\n\n")
        << QByteArray("[skins]\nplayer_x=3\n\n[x]\ny=1\n[skins]\nplayer_y=4\nskin=/new\n\n");
    // VLC's vlcrc: a comment after each section's header, the keys left at their defaults
    // commented out.
    QTest::newRow("a comment after the header, the key commented out")
        << QByteArray("[skins] # Skinnable Interface\n\n#skin=\n\n[core] # core program\n#intf=\n")
        << QByteArray("[skins] # Skinnable Interface\n\n#skin=\nskin=/new\n\n[core] # core program\n#intf=\n");
    // Text directly after the bracket means this is no header, so the skin=/a below it belongs to
    // no known section and a new section is appended.
    QTest::newRow("a header that only begins like it") << QByteArray("[skins]x\nskin=/a\n")
                                                       << QByteArray("[skins]x\nskin=/a\n\n[skins]\nskin=/new\n");
}

void TestSkinInstall::editKeepsOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QCOMPARE(ConfigText::withValue(before, "skins", "skin", "/new"), after);
}

void TestSkinInstall::valueOf_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("in its section") << QByteArray("[Skinned]\nx=1\n[Ui]\ncurrent_plugin=qsui\n") << QByteArray("qsui");
    // The section exists but lacks the key. An empty expected value stands for "not found"
    // throughout this table.
    QTest::newRow("only in another section") << QByteArray("[Other]\ncurrent_plugin=qsui\n[Ui]\n") << QByteArray();
    QTest::newRow("missing section") << QByteArray("[Skinned]\nskin_path=/s\n") << QByteArray();
    QTest::newRow("spaces around =") << QByteArray("[Ui]\ncurrent_plugin = skinned\n") << QByteArray("skinned");
    QTest::newRow("key twice: the last one")
        << QByteArray("[Ui]\ncurrent_plugin=skinned\ncurrent_plugin=qsui\n") << QByteArray("qsui");
    QTest::newRow("section twice: the later one")
        << QByteArray("[Ui]\ncurrent_plugin=qsui\n[Other]\nx=1\n[Ui]\ncurrent_plugin=skinned\n") << QByteArray("skinned");
    // Two traps: the commented-out key must not match, and "[x] # y" must still end the section,
    // or z would be returned as the last value.
    QTest::newRow("a comment after the header")
        << QByteArray("[Ui] # the interface\n#current_plugin=\ncurrent_plugin=qsui\n[x] # y\ncurrent_plugin=z\n")
        << QByteArray("qsui");
}

void TestSkinInstall::valueOf()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, value);
    const QByteArray found = ConfigText::valueOf(text, "Ui", "current_plugin");
    QCOMPARE(found, value);
    // QCOMPARE treats a null and an empty QByteArray as equal, so this separate check is what
    // requires null for a missing key and non-null for a found one.
    QCOMPARE(found.isNull(), value.isEmpty());
}

void TestSkinInstall::settingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    // Holds a message template whose placeholder the test fills with the path; an empty string
    // means no message is expected.
    QTest::addColumn<QString>("error");
    QTest::newRow("present") << QStringLiteral("file") << true << QString();
    QTest::newRow("missing, with its folder") << QStringLiteral("missing") << true << QString();
    QTest::newRow("read-only") << QStringLiteral("readonly") << false << Texts::settingsReadOnly;
    QTest::newRow("a FIFO in its place") << QStringLiteral("fifo") << false << Texts::settingsUnreadable;
    QTest::newRow("a folder in its place") << QStringLiteral("folder") << false << Texts::settingsUnreadable;
}

void TestSkinInstall::settingsFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    QFETCH(QString, error);
    const QString path = m_dir->filePath(QStringLiteral("audacious/config"));
    const QByteArray old("[audacious]\nvolume=80\n");
    // In the "missing" row even the parent folder is absent, so setValue has to make it.
    if (kind != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("audacious"))));
    if (kind == QLatin1String("file") || kind == QLatin1String("readonly")) {
        QVERIFY(writeFile(path, old));
        // Setting the mode explicitly makes it independent of the umask, which the exact
        // comparison of permissions below relies on.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), kind == QLatin1String("file") ? 0600 : 0444) == 0);
    } else if (kind == QLatin1String("fifo")) {
        // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang
        // the test. The call has to return with an error.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }

    QString message;
    QCOMPARE(ConfigText::setValue(path, "skins", "skin", "/new", &message), written);
    QCOMPARE(message, error.isEmpty() ? QString() : error.arg(path));
    // Created after the edit because QFileInfo caches what it reads; an earlier object could
    // report the state before the change.
    const QFileInfo info(path);
    if (kind == QLatin1String("file")) {
        QCOMPARE(contents(path), old + "\n[skins]\nskin=/new\n");
        QCOMPARE(info.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    } else if (kind == QLatin1String("missing")) {
        QCOMPARE(contents(path), QByteArray("[skins]\nskin=/new\n"));
    } else if (kind == QLatin1String("readonly")) {
        QCOMPARE(contents(path), old);
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(info.exists() && !info.isFile() && !info.isDir());
    } else {
        QVERIFY(info.isDir());
    }
    // One entry means that no temporary or backup file was left beside the settings. QDir::System
    // is needed to count the FIFO, while the "folder" row gives 0 because QDir::Files leaves out
    // folders.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("audacious"))).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
             kind == QLatin1String("folder") ? 0 : 1);
}

void TestSkinInstall::settingsStringReadsBackInQt_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("/home/li/.qmmp/skins/Blue");
    QTest::newRow("spaces") << QStringLiteral("/home/li/.qmmp/skins/Blue (2)");
    // Unquoted, the comma would make QSettings return a list, whose toString() is empty.
    QTest::newRow("separators") << QStringLiteral("/s/a,b;c=d");
    QTest::newRow("Chinese") << QStringLiteral("/home/李/.qmmp/skins/蓝色经典");
    // The letters a, b and c are hex digits. Written as \xe9 followed by plain abc, the reader
    // would take them all as one longer escape.
    QTest::newRow("hex digit after an escape") << QStringLiteral("/s/\u00e9abc");
    QTest::newRow("backslash and quote") << QStringLiteral("/s/a\\b\"c");
    // QSettings trims spaces at the end of an unquoted value, so this one survives only when
    // quoted.
    QTest::newRow("space at the end") << QStringLiteral("/s/blue ");
}

void TestSkinInstall::settingsStringReadsBackInQt()
{
    QFETCH(QString, value);
    const QString path = m_dir->filePath(QStringLiteral("qmmprc"));
    // The existing section shows that adding [Skinned] leaves other settings readable; it is
    // checked again at the end.
    QVERIFY(writeFile(path, "[Output]\nx=1\n"));
    QString error;
    QVERIFY(ConfigText::setValue(path, "Skinned", "skin_path", ConfigText::settingsString(value), &error));
    // The player reads it with QSettings; this is Qt's own reader of the format.
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Skinned/skin_path")).toString(), value);
    QCOMPARE(settings.value(QStringLiteral("Output/x")).toString(), QStringLiteral("1"));
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSkinInstall)
#include "tst_skininstall.moc"
