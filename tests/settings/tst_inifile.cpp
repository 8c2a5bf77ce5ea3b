// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifixture.h"

#include "settings/ansicodepage.h"
#include "settings/inifile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kv;
using namespace kv::testing;
using namespace Qt::StringLiterals;

namespace kv {
// Checks IniFile from the outside: what it reads, writes and deletes in a real file, how names
// pass through the caller's code page, and how a folder and a file name are joined. A test puts
// bytes into a file in a temporary folder, points an IniFile at it, makes its calls and compares
// the returned text and the bytes left on disk. Since init() gives every test function and data
// row a new folder, no row sees another's file. The struct here passes calls on to
// IniFile::joinPath, so the joining rules are checked without any file.
struct IniFileTestAccess
{
    static QString joinPath(const QString &folder, const QString &file) { return IniFile::joinPath(folder, file); }
};
} // namespace kv

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void value_data();
    void value();
    void unrepresentableCharactersBecomeQuestionMarks();
    void setValue_data();
    void setValue();
    void deletions();
    void deletionsUseConvertedNames();
    void fileName();
    void unassignedPathReachesNothing();
    void joinPath_data();
    void joinPath();
    void setFile();

private:
    QString iniPath() const { return m_dir->filePath(u"test.ini"_s); }
    // Owns the folder: when init() assigns a new one, the old one is destroyed and its files are
    // removed from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test runs this before each test function and again before each data row, so iniPath() names
// no file until the test or IniFile creates one.
void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::value_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray u = "UTF-8";
    QTest::newRow("value") << u << QByteArray("[Button1]\nimg=.\\b1.bmp\n") << u"Button1"_s << u"img"_s << u".\\b1.bmp"_s;
    // NoFile makes value() skip putFile. A missing file, section or key and an empty value all
    // give the same empty text.
    QTest::newRow("missing file") << u << NoFile << u"s"_s << u"k"_s << QString();
    QTest::newRow("missing section") << u << QByteArray("[t]\nk=v\n") << u"s"_s << u"k"_s << QString();
    QTest::newRow("missing key") << u << QByteArray("[s]\nj=v\n") << u"s"_s << u"k"_s << QString();
    QTest::newRow("empty value") << u << QByteArray("[s]\nk=\n") << u"s"_s << u"k"_s << QString();
    // The quotes shield the spaces from the profile reader, which trims unquoted values; the
    // leading spaces are therefore removed by IniFile::value itself.
    QTest::newRow("spaces before the value removed") << u << QByteArray("[s]\nk=\"   v\"\n") << u"s"_s << u"k"_s << u"v"_s;
    QTest::newRow("spaces after the value kept") << u << QByteArray("[s]\nk=\" v  \"\n") << u"s"_s << u"k"_s << u"v  "_s;
    QTest::newRow("spaces only") << u << QByteArray("[s]\nk=\"    \"\n") << u"s"_s << u"k"_s << QString();
    QTest::newRow("tabs are not spaces") << u << QByteArray("[s]\nk=\"\tv\t\"\n") << u"s"_s << u"k"_s << u"\tv\t"_s;
    // A result holds at most 1023 bytes, so 477 of the 1500 are cut off without any error.
    QTest::newRow("longer than 1023 bytes") << u << "[s]\nk=" + QByteArray(1500, 'x') + "\n" << u"s"_s << u"k"_s << QString(1023, u'x');
    QTest::newRow("GBK value") << QByteArray("windows-936") << inGbk(u"[按钮]\n图=值\n"_s) << u"按钮"_s << u"图"_s << u"值"_s;
    // Byte 1023 would be the first half of a two-byte character; that half is dropped, not
    // decoded, which leaves the 1022 x's.
    QTest::newRow("GBK: 1023 bytes end inside a double byte") << QByteArray("windows-936") << "[s]\nk=" + QByteArray(1022, 'x') + inGbk(u"值值"_s) + "\n" << u"s"_s << u"k"_s << QString(1022, u'x');
    // One byte for x and 511 characters of two bytes make exactly 1023, so the cut falls between
    // characters.
    QTest::newRow("GBK: 1023 bytes of double bytes and one") << QByteArray("windows-936") << "[s]\nk=x" + inGbk(QString(600, u'值')) + "\n" << u"s"_s << u"k"_s << u"x"_s + QString(511, u'值');
    // A null key lists the keys, a null section the sections: the NULs between them are dropped.
    QTest::newRow("null key: keys joined") << u << QByteArray("[s]\nalpha=1\nbeta=2\n") << u"s"_s << QString() << u"alphabeta"_s;
    QTest::newRow("null section: sections joined") << u << QByteArray("[s]\n[t]\n") << QString() << u"k"_s << u"st"_s;
    QTest::newRow("empty section: keys before the first header") << u << QByteArray("k=top\n[s]\nk=v\n") << u""_s << u"k"_s << u"top"_s;
}

void TestIniFile::value()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    if (content != NoFile)
        QVERIFY(putFile(iniPath(), content));
    const AnsiCodePage cp(codePage);
    IniFile ini(cp);
    ini.setFileName(iniPath());
    const QString result = ini.value(section, key);
    QCOMPARE(result, expected);
    QVERIFY(!result.isNull()); // built from the empty text
}

// Characters the code page cannot hold become '?': the file is read and written under the
// converted names, and the file name keeps its converted form.
void TestIniFile::unrepresentableCharactersBecomeQuestionMarks()
{
    const QString dirPath = m_dir->path();
    QVERIFY(putFile(dirPath + u"/a?.ini"_s, inGbk(u"[s?]\nk?=值\n"_s)));

    IniFile ini(gbk());
    ini.setFileName(dirPath + u"/a😀.ini"_s);
    // The section and key asked for differ from the stored ones, yet both convert to "s?" and
    // "k?". The emoji takes two UTF-16 units but becomes a single '?'.
    QCOMPARE(ini.value(u"s한"_s, u"k😀"_s), u"值"_s);
    QCOMPARE(ini.fileName(), dirPath + u"/a?.ini"_s);

    ini.setValue(u"按钮"_s, u"图"_s, u" 值😀 "_s);
    // The spaces around the value go into the file as given; the read below loses them because
    // they are not inside quotes.
    QCOMPARE(fileBytes(dirPath + u"/a?.ini"_s), inGbk(u"[s?]\nk?=值\n[按钮]\n图= 值? \n"_s));
    QCOMPARE(ini.value(u"按钮"_s, u"图"_s), u"值?"_s);
}

void TestIniFile::setValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("new file") << NoFile << u"v"_s << QByteArray("[s]\r\nk=v\r\n") << u"v"_s;
    // Reading first trims the outer spaces and then takes off the quotes, so of the spaces only
    // the one before the closing quote survives.
    QTest::newRow("spaces and quotes go unchanged") << QByteArray("[s]\nk=old\n") << u"  \"q \"  "_s << QByteArray("[s]\nk=  \"q \"  \n") << u"q "_s;
    QTest::newRow("empty value keeps the key") << QByteArray("[s]\nk=old\n") << u""_s << QByteArray("[s]\nk=\n") << QString();
    // Null and empty must stay apart on the way to the file: null removes the whole line, empty
    // leaves "k=".
    QTest::newRow("null value deletes the key") << QByteArray("[s]\nk=old\nj=1\n") << QString() << QByteArray("[s]\nj=1\n") << QString();
}

void TestIniFile::setValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, readBack);

    if (before != NoFile)
        QVERIFY(putFile(iniPath(), before));
    IniFile ini(utf8());
    ini.setFileName(iniPath());
    QString section = u"s"_s, key = u"k"_s;
    ini.setValue(section, key, value);
    // The bytes are compared before reading back, as the reader's trimming and unquoting would
    // hide differences in what was stored.
    QCOMPARE(fileBytes(iniPath()), after);
    QCOMPARE(ini.value(section, key), readBack);
}

void TestIniFile::deletions()
{
    const QByteArray content = "; c\n[a]\nx=1\ny=2\n\n[b]\nz=3\n";
    QVERIFY(putFile(iniPath(), content));
    IniFile ini(utf8());
    ini.setFileName(iniPath());

    ini.removeKey(u"a"_s, u"x"_s);
    QCOMPARE(fileBytes(iniPath()), QByteArray("; c\n[a]\ny=2\n\n[b]\nz=3\n"));

    // Removing what is not there leaves the file's bytes as they were.
    ini.removeKey(u"a"_s, u"absent"_s);
    ini.removeSection(u"absent"_s);
    QCOMPARE(fileBytes(iniPath()), QByteArray("; c\n[a]\ny=2\n\n[b]\nz=3\n"));

    // The name matches in either case. The section goes with its trailing blank line, while the
    // comment above its header stays.
    ini.removeSection(u"A"_s);
    QCOMPARE(fileBytes(iniPath()), QByteArray("; c\n[b]\nz=3\n"));
}

void TestIniFile::deletionsUseConvertedNames()
{
    const QString name = m_dir->filePath(u"d😀.ini"_s);
    const QString converted = m_dir->filePath(u"d?.ini"_s);
    QVERIFY(putFile(converted, "[s?]\nk?=1\nj=2\n[t]\nk=3\n"));
    IniFile ini(gbk());
    ini.setFileName(name);

    // Both names convert to the stored "s?" and "k?", so a deletion finds the same entry as a read
    // would.
    ini.removeKey(u"s😀"_s, u"k한"_s);
    QCOMPARE(fileBytes(converted), QByteArray("[s?]\nj=2\n[t]\nk=3\n"));
    // A removal alone, with no read before it, already puts the converted file name in place.
    QCOMPARE(ini.fileName(), converted);

    ini.removeSection(u"s😀"_s);
    QCOMPARE(fileBytes(converted), QByteArray("[t]\nk=3\n"));
}

void TestIniFile::fileName()
{
    IniFile ini(utf8());
    QVERIFY(ini.fileName().isEmpty());
    // Spaces at the ends, a backslash and a doubled slash: setFileName must neither trim nor
    // normalize the path.
    const QString odd = u"  rel\\dir//x.ini "_s;
    ini.setFileName(odd);
    QCOMPARE(ini.fileName(), odd);
    QString s = u"s"_s, k = u"k"_s;
    ini.value(s, k);
    QCOMPARE(ini.fileName(), odd); // its converted form is itself
}

// Before a path is assigned the engine gets a null file name: reads give the empty text and
// writes create nothing anywhere.
void TestIniFile::unassignedPathReachesNothing()
{
    const QString before = QDir::currentPath();
    // A stray relative path would create its file in the current folder, so that is moved to the
    // empty temporary one, where the check below sees it.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    IniFile ini(utf8());
    QString s = u"s"_s, k = u"k"_s, v = u"v"_s;
    ini.setValue(s, k, v);
    QCOMPARE(ini.value(s, k), QString());
    ini.removeSection(s);
    QVERIFY(ini.fileName().isNull());
    QVERIFY(QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QDir::setCurrent(before));
}

void TestIniFile::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"/opt/kv"_s << u"config.ini"_s << u"/opt/kv/config.ini"_s;
    QTest::newRow("separators collapse to one") << u"/opt/kv///"_s << u"//config.ini"_s << u"/opt/kv/config.ini"_s;
    QTest::newRow("inner separators stay") << u"a//b/"_s << u"c//d"_s << u"a//b/c//d"_s;
    // The separator is put in even for an empty folder, so the result is a path from the root.
    QTest::newRow("empty folder") << QString() << u"config.ini"_s << u"/config.ini"_s;
    QTest::newRow("both empty") << QString() << QString() << u"/"_s;
    QTest::newRow("folder of separators only") << u"///"_s << u"a"_s << u"/a"_s;
    QTest::newRow("empty file name") << u"/opt"_s << QString() << u"/opt/"_s;
    QTest::newRow("backslash is no separator here") << u"a\\"_s << u"\\b"_s << u"a\\/\\b"_s;
}

void TestIniFile::joinPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(IniFileTestAccess::joinPath(folder, fileName), expected);
}

void TestIniFile::setFile()
{
    IniFile ini(utf8());
    // Both parts bring a slash here; only one is left between them.
    ini.setFile(m_dir->path() + u"/"_s, u"/set.ini"_s);
    QCOMPARE(ini.fileName(), m_dir->filePath(u"set.ini"_s));

    ini.setValue(u"s"_s, u"k"_s, u"v"_s);
    QCOMPARE(fileBytes(m_dir->filePath(u"set.ini"_s)), QByteArray("[s]\r\nk=v\r\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
