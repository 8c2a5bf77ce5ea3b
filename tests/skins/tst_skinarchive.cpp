// SPDX-License-Identifier: GPL-3.0-or-later
// Recognising skins and refusing hostile archives, on real zip files written here.
#include "rawarchives.h"
#include "skinquirks.h"
#include "skinzip.h"
#include "skins/skinarchive.h"
#include "skins/skintexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using kv::SkinArchive;
using kv::SkinInspection;
using Verdict = kv::SkinInspection::Verdict;
namespace Texts = kv::SkinTexts;

Q_DECLARE_METATYPE(QList<ZipEntry>)

namespace {

// How a case is written: damaged or not, zip or another format.
enum class Damage { None, Truncated, CorruptData, NotAZip, TarBzip2, TarXz, StoredZip };

// The bytes of a zip of entries, to put inside another archive.
QByteArray zipBytes(const QList<ZipEntry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("inner.wsz"));
    QFile zip(path);
    return writeZip(path, entries) && zip.open(QIODevice::ReadOnly) ? zip.readAll() : QByteArray();
}

QList<ZipEntry> with(QList<ZipEntry> entries, const QList<ZipEntry> &more)
{
    return entries << more;
}

ZipEntry file(const QString &name, const QByteArray &data = "x")
{
    return ZipEntry{name, data, ZipEntry::Kind::File, {}, false};
}

// Everything below dir, relative.
QStringList tree(const QString &dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

} // namespace

class TestSkinArchive : public QObject
{
    Q_OBJECT

private slots:
    void inspect_data();
    void inspect();
    void extractsOnlyTheSkinFolder();
    void refusedArchiveWritesNothing();

private:
    QString writeCase(const QList<ZipEntry> &entries, Damage damage);
    QTemporaryDir m_dir;
    int m_count = 0;
};

QString TestSkinArchive::writeCase(const QList<ZipEntry> &entries, Damage damage)
{
    const QString path = m_dir.filePath(QStringLiteral("case%1.wsz").arg(++m_count));
    if (damage == Damage::NotAZip) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write("<html>a page the site sent under a skin's name</html>");
        return path;
    }
    if (damage == Damage::StoredZip) {
        QList<RawEntry> stored;
        for (const ZipEntry &entry : entries)
            stored << storedEntry(entry.name.toUtf8(), entry.data);
        return writeRawZip(path, stored) ? path : QString();
    }
    if (damage == Damage::TarBzip2 || damage == Damage::TarXz)
        return writeArchive(path, entries, "gnutar", damage == Damage::TarXz ? "xz" : "bzip2") ? path : QString();
    if (!writeZip(path, entries))
        return {};
    if (damage == Damage::None)
        return path;
    QFile zip(path);
    if (!zip.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = zip.readAll();
    if (damage == Damage::Truncated) {
        bytes.truncate(bytes.size() / 2);
    } else {
        // Inside the first entry's stored data (local header is 30 bytes plus the name).
        const qsizetype at = 30 + entries.first().name.toUtf8().size() + 2;
        bytes[at] = char(bytes[at] ^ 0x5a);
    }
    zip.resize(0);
    zip.write(bytes);
    return path;
}

void TestSkinArchive::inspect_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("reason");

    const QList<ZipEntry> skin = minimalSkin();
    QTest::newRow("main.bmp at the top") << skin << Damage::None << Verdict::Skin << QString();
    QTest::newRow("in one folder") << minimalSkin(QStringLiteral("Blue Steel")) << Damage::None
                                   << Verdict::Skin << QString();
    QTest::newRow("MAIN.PNG, any case") << QList<ZipEntry>{file(QStringLiteral("MAIN.PNG"), bitmap("main", "PNG"))}
                                        << Damage::None << Verdict::Skin << QString();
    QTest::newRow("folder without its own entry, readme beside")
        << QList<ZipEntry>{file(QStringLiteral("readme.txt")), file(QStringLiteral("Skin/Main.bmp"), bitmap("main window"))}
        << Damage::None << Verdict::Skin << QString();
    QTest::newRow("Windows separators") << QList<ZipEntry>{file(QStringLiteral("Skin\\main.bmp"), bitmap("main window"))}
                                        << Damage::None << Verdict::Skin << QString();

    QTest::newRow("no main picture") << QList<ZipEntry>{file(QStringLiteral("pledit.txt"))}
                                     << Damage::None << Verdict::NotASkin << QString();
    QTest::newRow("main picture two folders down")
        << QList<ZipEntry>{file(QStringLiteral("a/b/main.bmp"), bitmap("main window"))} << Damage::None << Verdict::Skin << QString();
    QTest::newRow("two folders with a main picture: a pack")
        << QList<ZipEntry>{file(QStringLiteral("a/main.bmp"), bitmap("a")), file(QStringLiteral("b/main.bmp"), bitmap("b"))}
        << Damage::None << Verdict::Pack << QString();
    QTest::newRow("not a zip") << skin << Damage::NotAZip << Verdict::NotAnArchive << QString();
    QTest::newRow("truncated") << skin << Damage::Truncated << Verdict::Damaged << QString();
    QTest::newRow("damaged data") << skin << Damage::CorruptData << Verdict::Damaged << QString();
    QTest::newRow("hostile names in a zip that is no skin")
        << QList<ZipEntry>{file(QStringLiteral("../x"))} << Damage::None << Verdict::NotASkin << QString();

    QTest::newRow("traversal") << with(skin, {file(QStringLiteral("../../.bashrc"))})
                               << Damage::None << Verdict::Refused << Texts::badName;
    QTest::newRow("traversal inside the folder")
        << with(minimalSkin(QStringLiteral("s")), {file(QStringLiteral("s/../../x"))})
        << Damage::None << Verdict::Refused << Texts::badName;
    QTest::newRow("traversal with backslashes") << with(skin, {file(QStringLiteral("..\\..\\x"))})
                                                << Damage::None << Verdict::Refused << Texts::badName;
    QTest::newRow("absolute name") << with(skin, {file(QStringLiteral("/tmp/kv-evil"))})
                                   << Damage::None << Verdict::Refused << Texts::badName;
    QTest::newRow("drive letter") << with(skin, {file(QStringLiteral("C:/evil"))})
                                  << Damage::None << Verdict::Refused << Texts::badName;
    QTest::newRow("symbolic link")
        << with(skin, {ZipEntry{QStringLiteral("viscolor.txt"), {}, ZipEntry::Kind::SymbolicLink, QStringLiteral("/etc/passwd"), false}})
        << Damage::None << Verdict::Refused << Texts::linkEntry;
    QTest::newRow("device") << with(skin, {ZipEntry{QStringLiteral("tty"), {}, ZipEntry::Kind::CharDevice, {}, false}})
                            << Damage::None << Verdict::Refused << Texts::linkEntry;
    QTest::newRow("encrypted")
        << QList<ZipEntry>{ZipEntry{QStringLiteral("main.bmp"), bitmap("main window"), ZipEntry::Kind::File, {}, true}}
        << Damage::None << Verdict::Refused << Texts::encryptedEntry;
    // A Windows unzip overwrites: the later entry of a name, in any case, is the file.
    QTest::newRow("same name in another case: the later wins")
        << with(skin, {file(QStringLiteral("MAIN.BMP"), bitmap("the later one"))}) << Damage::None << Verdict::Skin << QString();
    QTest::newRow("same name twice") << with(skin, {file(QStringLiteral("pledit.txt"))})
                                     << Damage::None << Verdict::Skin << QString();
    QTest::newRow("a file where a folder goes")
        << with(skin, {file(QStringLiteral("extra")), file(QStringLiteral("Extra/inner.txt"))})
        << Damage::None << Verdict::Skin << QString();

    // Archives inside count as the whole: hostile inside is hostile, and their bytes add up.
    QTest::newRow("a pack whose inner skin climbs out")
        << QList<ZipEntry>{file(QStringLiteral("a.wsz"), zipBytes(skin)),
                           file(QStringLiteral("b.wsz"), zipBytes(with(skin, {file(QStringLiteral("../../.bashrc"))})))}
        << Damage::None << Verdict::Refused << Texts::badName;
    QTest::newRow("a pack whose inner skin holds a link")
        << QList<ZipEntry>{file(QStringLiteral("a.wsz"), zipBytes(with(skin, {ZipEntry{QStringLiteral("x"), {}, ZipEntry::Kind::SymbolicLink,
                                                                                        QStringLiteral("/etc/passwd"), false}})))}
        << Damage::None << Verdict::Refused << Texts::linkEntry;
    const QList<ZipEntry> twoBigSkins{
        file(QStringLiteral("a.wsz"), zipBytes(with(skin, {file(QStringLiteral("a.txt"), QByteArray(20 * 1024 * 1024, 'a'))}))),
        file(QStringLiteral("b.wsz"), zipBytes(with(skin, {file(QStringLiteral("b.txt"), QByteArray(20 * 1024 * 1024, 'b'))})))};
    QTest::newRow("inner skins past the total limit together")
        << twoBigSkins << Damage::StoredZip << Verdict::Refused << Texts::tooLarge;
    // Packed once more, the inner archives' ratios multiply.
    QTest::newRow("inner skins packed again: a bomb") << twoBigSkins << Damage::None << Verdict::Refused << Texts::tooCompressed;

    QList<ZipEntry> many = skin;
    for (int i = 0; i < 600; ++i)
        many << file(QStringLiteral("f%1.txt").arg(i));
    QTest::newRow("too many entries") << many << Damage::None << Verdict::Refused << Texts::tooManyEntries;
    QTest::newRow("bomb: 40 MiB of zeros")
        << with(skin, {file(QStringLiteral("region.txt"), QByteArray(40 * 1024 * 1024, '\0'))})
        << Damage::None << Verdict::Refused << Texts::tooLarge;
    QTest::newRow("ratio: 20 MiB of zeros from a few KiB, bzip2")
        << with(skin, {file(QStringLiteral("region.txt"), QByteArray(20 * 1024 * 1024, '\0'))})
        << Damage::TarBzip2 << Verdict::Refused << Texts::tooCompressed;
    // Flat bitmaps pack several hundred times (deflate) to thousands (xz): a real skin.
    QTest::newRow("10 MB of flat bitmaps, zip")
        << with(skin, {file(QStringLiteral("eqmain.bmp"), flatBitmap())}) << Damage::None << Verdict::Skin << QString();
    QTest::newRow("10 MB of flat bitmaps, tar.xz")
        << with(skin, {file(QStringLiteral("eqmain.bmp"), flatBitmap())}) << Damage::TarXz << Verdict::Skin << QString();
}

void TestSkinArchive::inspect()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(Damage, damage);
    QFETCH(Verdict, verdict);
    QFETCH(QString, reason);

    const QString path = writeCase(entries, damage);
    QVERIFY2(!path.isEmpty(), "the test archive could not be written");
    const SkinInspection inspection = SkinArchive(path).inspect();
    QCOMPARE(inspection.verdict, verdict);
    if (verdict == Verdict::Refused)
        QCOMPARE(inspection.reason, Texts::refusedPrefix + reason);
    if (verdict == Verdict::Skin || verdict == Verdict::Pack) {
        const auto isMain = [](const ZipEntry &e) {
            return e.name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1).startsWith(
                QLatin1String("main."), Qt::CaseInsensitive);
        };
        const auto main = std::find_if(entries.begin(), entries.end(), isMain);
        // Of the entries of that name, in any case, the later one.
        const auto later = std::find_if(entries.rbegin(), entries.rend(), [&](const ZipEntry &e) {
            return e.name.compare(main->name, Qt::CaseInsensitive) == 0;
        });
        QCOMPARE(inspection.preview, later->data);
    }
}

void TestSkinArchive::extractsOnlyTheSkinFolder()
{
    QList<ZipEntry> entries = minimalSkin(QStringLiteral("Skin"));
    entries << file(QStringLiteral("Skin/sub/readme.txt"), "inner") << file(QStringLiteral("outside.txt"), "not ours");
    const QString path = writeCase(entries, Damage::None);
    QTemporaryDir target;
    QVERIFY(SkinArchive(path).extractTo(target.path()));
    QCOMPARE(tree(target.path()),
             (QStringList{QStringLiteral("main.bmp"), QStringLiteral("pledit.txt"), QStringLiteral("sub"),
                          QStringLiteral("sub/readme.txt")}));
    QFile main(target.filePath(QStringLiteral("main.bmp")));
    QVERIFY(main.open(QIODevice::ReadOnly));
    QCOMPARE(main.readAll(), bitmap("main window"));
}

void TestSkinArchive::refusedArchiveWritesNothing()
{
    QTemporaryDir target;
    const QString link = writeCase(with(minimalSkin(), {ZipEntry{QStringLiteral("evil"), {}, ZipEntry::Kind::SymbolicLink,
                                                                 QStringLiteral("/etc"), false}}),
                                   Damage::None);
    const QString traversal = writeCase(with(minimalSkin(), {file(QStringLiteral("../escaped"))}), Damage::None);
    QVERIFY(!SkinArchive(link).extractTo(target.path()));
    QVERIFY(!SkinArchive(traversal).extractTo(target.path()));
    QCOMPARE(tree(target.path()), QStringList());
    QVERIFY(!QFile::exists(QDir(target.path()).filePath(QStringLiteral("../escaped"))));
}

QTEST_GUILESS_MAIN(TestSkinArchive)
#include "tst_skinarchive.moc"
