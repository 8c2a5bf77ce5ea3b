// SPDX-License-Identifier: GPL-3.0-or-later
// The browser profile folder's check against a file system double whose every call can fail.
#include "core/profilecheck.h"
#include "core/coretexts.h"

#include <QMap>
#include <QSet>
#include <QTest>

using namespace kv;
using Kind = ProfileFolderPort::Kind;

namespace {

const QString Folder = QStringLiteral("/home/u/.local/share/kvvelmoria/QtWebEngine/kvvelmoria");
const QString StorePath = Folder + QStringLiteral("/Cookies");
const QByteArray Sqlite("SQLite format 3\0 and the rest", 29);

// A file system of named entries; the folders above the home folder exist.
class FakeFolder : public ProfileFolderPort
{
public:
    QMap<QString, Kind> kinds{{QStringLiteral("/"), Kind::Folder},
                              {QStringLiteral("/home"), Kind::Folder},
                              {QStringLiteral("/home/u"), Kind::Folder}};
    QMap<QString, QByteArray> contents;
    QSet<QString> readOnly;
    std::optional<qint64> free = qint64(1) << 30;
    bool renameFails = false;
    bool readFails = false;
    QStringList renamed;

    Kind kind(const QString &path) override { return kinds.value(path, Kind::Missing); }
    bool canWrite(const QString &folder) override { return kinds.value(folder) == Kind::Folder && !readOnly.contains(folder); }
    std::optional<qint64> freeBytes(const QString &) override { return free; }
    std::optional<QByteArray> readStart(const QString &file, qsizetype count) override
    {
        if (readFails || kinds.value(file) != Kind::File)
            return std::nullopt;
        return contents.value(file).left(count);
    }
    bool rename(const QString &from, const QString &to) override
    {
        if (renameFails || kinds.contains(to) || !kinds.contains(from))
            return false;
        kinds.insert(to, kinds.take(from));
        contents.insert(to, contents.take(from));
        renamed << from + QStringLiteral(" -> ") + to;
        return true;
    }

    void addFolders(const QString &path)
    {
        QString p;
        for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            p += QLatin1Char('/') + part;
            kinds.insert(p, Kind::Folder);
        }
    }
};

enum class Setup { Fine, Missing, FileInPlace, ParentIsFile, ReadOnly, ParentReadOnly, DiskFull, FreeUnknown };
enum class Store { None, Sqlite, Empty, Garbage, Folder, Unreadable, GarbageWithJournal, GarbageAsideTaken };

} // namespace

class TestProfileCheck : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
};

void TestProfileCheck::check_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Store>("store");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("renamed");

    const QString stamp = QStringLiteral("20261215-200102");
    const QString aside = StorePath + QStringLiteral(".unreadable-") + stamp;
    const auto notKept = [](const QString &reason) { return CoreTexts::profileNotKept(Folder, reason); };
    const QString moved = CoreTexts::cookieStoreMoved(Folder, QStringLiteral("Cookies.unreadable-") + stamp);
    const QStringList none;
    const QStringList movedStore{StorePath + QStringLiteral(" -> ") + aside};

    QTest::newRow("a folder with a good cookie store") << Setup::Fine << Store::Sqlite << true << QString() << none;
    QTest::newRow("a folder without a cookie store") << Setup::Fine << Store::None << true << QString() << none;
    QTest::newRow("an empty cookie store is a new one") << Setup::Fine << Store::Empty << true << QString() << none;
    QTest::newRow("missing, the engine can make it") << Setup::Missing << Store::None << true << QString() << none;
    QTest::newRow("free space unknown: no complaint") << Setup::FreeUnknown << Store::Sqlite << true << QString() << none;
    QTest::newRow("a file in the folder's place") << Setup::FileInPlace << Store::None << false
                                                  << notKept(CoreTexts::profileIsFile) << none;
    QTest::newRow("a file where a parent folder belongs") << Setup::ParentIsFile << Store::None << false
                                                          << notKept(CoreTexts::profileCannotBeMade) << none;
    QTest::newRow("read-only folder") << Setup::ReadOnly << Store::Sqlite << true
                                      << notKept(CoreTexts::profileReadOnly) << none;
    QTest::newRow("missing under a read-only folder") << Setup::ParentReadOnly << Store::None << false
                                                      << notKept(CoreTexts::profileCannotBeMade) << none;
    QTest::newRow("disk full") << Setup::DiskFull << Store::Sqlite << true << notKept(CoreTexts::profileDiskFull)
                               << none;
    QTest::newRow("garbage cookie store moved aside") << Setup::Fine << Store::Garbage << true << moved
                                                      << movedStore;
    QTest::newRow("a folder named like the store, moved aside") << Setup::Fine << Store::Folder << true << moved
                                                                << movedStore;
    QTest::newRow("store that cannot be read, moved aside") << Setup::Fine << Store::Unreadable << true << moved
                                                            << movedStore;
    QTest::newRow("its journal goes with it") << Setup::Fine << Store::GarbageWithJournal << true << moved
                                              << (movedStore + QStringList{StorePath + QStringLiteral("-journal -> ") + aside
                                                                           + QStringLiteral("-journal")});
    QTest::newRow("an earlier one aside: next name") << Setup::Fine << Store::GarbageAsideTaken << true
                                                     << CoreTexts::cookieStoreMoved(Folder, QStringLiteral("Cookies.unreadable-") + stamp + QStringLiteral("-2"))
                                                     << QStringList{StorePath + QStringLiteral(" -> ") + aside + QStringLiteral("-2")};
    QTest::newRow("garbage that cannot be moved") << Setup::Fine << Store::Garbage << true
                                                  << notKept(CoreTexts::cookieStoreStuck) << none;
}

void TestProfileCheck::check()
{
    QFETCH(Setup, setup);
    QFETCH(Store, store);
    FakeFolder fs;
    fs.renameFails = QTest::currentDataTag() == QLatin1String("garbage that cannot be moved");
    switch (setup) {
    case Setup::Fine:
    case Setup::ReadOnly:
    case Setup::DiskFull:
    case Setup::FreeUnknown:
        fs.addFolders(Folder);
        break;
    case Setup::Missing:
        fs.addFolders(QStringLiteral("/home/u/.local/share"));
        break;
    case Setup::FileInPlace:
        fs.addFolders(QStringLiteral("/home/u/.local/share/kvvelmoria/QtWebEngine"));
        fs.kinds.insert(Folder, Kind::File);
        break;
    case Setup::ParentIsFile:
        fs.addFolders(QStringLiteral("/home/u/.local/share"));
        fs.kinds.insert(QStringLiteral("/home/u/.local/share/kvvelmoria"), Kind::File);
        break;
    case Setup::ParentReadOnly:
        fs.addFolders(QStringLiteral("/home/u/.local/share"));
        fs.readOnly.insert(QStringLiteral("/home/u/.local/share"));
        break;
    }
    if (setup == Setup::ReadOnly)
        fs.readOnly.insert(Folder);
    if (setup == Setup::DiskFull)
        fs.free = ProfileCheck::MinFreeBytes - 1;
    if (setup == Setup::FreeUnknown)
        fs.free = std::nullopt;
    const QString aside = StorePath + QStringLiteral(".unreadable-20261215-200102");
    switch (store) {
    case Store::None:
        break;
    case Store::Sqlite:
        fs.kinds.insert(StorePath, Kind::File);
        fs.contents.insert(StorePath, Sqlite);
        break;
    case Store::Empty:
        fs.kinds.insert(StorePath, Kind::File);
        break;
    case Store::GarbageAsideTaken:
        fs.kinds.insert(aside, Kind::File);
        Q_FALLTHROUGH();
    case Store::Garbage:
        fs.kinds.insert(StorePath, Kind::File);
        fs.contents.insert(StorePath, QByteArray(4096, 'x'));
        break;
    case Store::GarbageWithJournal:
        fs.kinds.insert(StorePath, Kind::File);
        fs.contents.insert(StorePath, QByteArray("SQLite format 2"));
        fs.kinds.insert(StorePath + QStringLiteral("-journal"), Kind::File);
        break;
    case Store::Folder:
        fs.kinds.insert(StorePath, Kind::Folder);
        break;
    case Store::Unreadable:
        fs.kinds.insert(StorePath, Kind::File);
        fs.contents.insert(StorePath, Sqlite);
        fs.readFails = true;
        break;
    }

    const qsizetype entries = fs.kinds.size();
    const ProfileCheck::Result result =
        ProfileCheck::run(Folder, fs, QDateTime(QDate(2026, 12, 15), QTime(20, 1, 2)));
    QTEST(result.folderUsable, "usable");
    QTEST(result.notice, "notice");
    QTEST(fs.renamed, "renamed");
    // Nothing is ever deleted or made: every entry there before is still there, under a name.
    QCOMPARE(fs.kinds.size(), entries);
}

QTEST_GUILESS_MAIN(TestProfileCheck)
#include "tst_profilecheck.moc"
