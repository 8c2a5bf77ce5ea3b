// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ansicodepage.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;
using namespace Qt::StringLiterals;

// Each test builds its page from the name in its row, so most results do not depend on the
// machine's locale. Only systemFollowsLocale asks for the system's page, and it does so through
// the profilewriter helper, run as a child process.
class TestAnsiCodePage : public QObject
{
    Q_OBJECT

private slots:
    void toAnsi_data();
    void toAnsi();
    void fromAnsi_data();
    void fromAnsi();
    void charLength_data();
    void charLength();
    void doubleByte_data();
    void doubleByte();
    void nameForCodeset_data();
    void nameForCodeset();
    void systemFollowsLocale_data();
    void systemFollowsLocale();
    void trimSpaces_data();
    void trimSpaces();
};

void TestAnsiCodePage::toAnsi_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // U+503C takes three UTF-8 bytes: its bits 0101 000000 111100 go into E5, 80 and BC.
    QTest::newRow("UTF-8 Chinese") << QByteArray("UTF-8") << u"值"_s << QByteArray("\xE5\x80\xBC");
    // The literal is split before the a, which is a hex digit and would otherwise be read as part
    // of the \xAD escape.
    QTest::newRow("GBK Chinese") << QByteArray("windows-936") << u"欢迎a"_s << QByteArray("\xBB\xB6\xD3\xAD" "a");
    QTest::newRow("GBK euro sign") << QByteArray("windows-936") << u"€"_s << QByteArray("\x80");
    // The emoji is a surrogate pair, two QChars, yet must give one question mark: replacement goes
    // by character, not by UTF-16 unit.
    QTest::newRow("GBK: emoji becomes one ?") << QByteArray("windows-936") << u"a😀b"_s << QByteArray("a?b");
    // The character after the one that cannot be encoded must still convert: D6 B5 is 值 in GBK.
    QTest::newRow("GBK: Hangul becomes ?") << QByteArray("windows-936") << u"한值"_s << QByteArray("?\xD6\xB5");
    QTest::newRow("Western: Chinese becomes ?, not SUB") << QByteArray("windows-1252") << u"é欢迎"_s << QByteArray("\xE9??");
    // A high surrogate with no low one after it is no character, so it has no UTF-8 form.
    QTest::newRow("UTF-8: lone surrogate becomes ?") << QByteArray("UTF-8") << QString(QChar(0xD800)) + u"x"_s << QByteArray("?x");
    QTest::newRow("empty") << QByteArray("windows-936") << QString() << QByteArray();
}

void TestAnsiCodePage::toAnsi()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(AnsiCodePage(codePage).toAnsi(text), expected);
}

void TestAnsiCodePage::fromAnsi_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("GBK") << QByteArray("windows-936") << QByteArray("\xBB\xB6\xD3\xAD") << u"欢迎"_s;
    // The length 5 is given because a QByteArray made from a bare literal ends at the first NUL.
    // D6 B5 becomes one character, and NUL, space and NUL follow, four in all.
    QTest::newRow("GBK with NULs kept") << QByteArray("windows-936") << QByteArray("\xD6\xB5\0 \0", 5) << u"值"_s + QChar(0) + u" "_s + QChar(0);
    // An incomplete last character is dropped rather than shown as garbage.
    QTest::newRow("GBK lone lead byte at the end") << QByteArray("windows-936") << QByteArray("a\x81") << u"a"_s;
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("\xE5\x80\xBC") << u"值"_s;
}

void TestAnsiCodePage::fromAnsi()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(AnsiCodePage(codePage).fromAnsi(bytes), expected);
}

// The length is that of the first character only, however many bytes follow. A scan that steps by
// it does not mistake the second byte of a pair for a bracket or backslash.
void TestAnsiCodePage::charLength_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");

    const QByteArray g = "windows-936";
    QTest::newRow("GBK ASCII") << g << QByteArray("A]") << 1;
    // GBK trail bytes begin at 0x40, so 0x5D, the code of ], can be the second half of a
    // character.
    QTest::newRow("GBK pair with trail ]") << g << QByteArray("\x81]") << 2;
    QTest::newRow("GBK pair with trail [") << g << QByteArray("\x81[") << 2;
    QTest::newRow("GBK pair with trail \\") << g << QByteArray("\x81\\") << 2;
    QTest::newRow("GBK pair with trail A") << g << QByteArray("\x81" "A") << 2;
    // A pair needs a byte before the end pointer; with none left, the lead byte counts alone.
    QTest::newRow("GBK lead byte at the end") << g << QByteArray("\x81") << 1;
    // 0x0A is below 0x40 and cannot be a trail byte. Counting 2 here would swallow the line end;
    // the = in the next row, 0x3D, is kept for the same reason.
    QTest::newRow("GBK lead byte before a line end") << g << QByteArray("\x81\n") << 1;
    QTest::newRow("GBK lead byte before =") << g << QByteArray("\x81=") << 1;
    // Lead bytes start at 0x81. 0x80 is the euro sign of the toAnsi table, so the A after it is a
    // character of its own.
    QTest::newRow("GBK 0x80 stands alone") << g << QByteArray("\x80" "A") << 1;
    QTest::newRow("UTF-8 three bytes") << QByteArray("UTF-8") << QByteArray("\xE5\x80\xBC") << 3;
    QTest::newRow("UTF-8 four bytes") << QByteArray("UTF-8") << QByteArray("\xF0\x9F\x98\x80") << 4;
    // E5 announces three bytes but two are there, so the length is 1, not the 2 that remain.
    QTest::newRow("UTF-8 cut short") << QByteArray("UTF-8") << QByteArray("\xE5\x80") << 1;
    QTest::newRow("UTF-8 stray continuation") << QByteArray("UTF-8") << QByteArray("\x80\x80") << 1;
    // E9 would lead a pair in GBK; in a single-byte page it is a whole character.
    QTest::newRow("Western high byte") << QByteArray("windows-1252") << QByteArray("\xE9" "A") << 1;
}

void TestAnsiCodePage::charLength()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QCOMPARE(AnsiCodePage(codePage).charLength(bytes.constData(), bytes.constData() + bytes.size()), length);
}

// A known name comes back as it was given: GBK is not turned into windows-936. UTF-8 is not
// double-byte, although its characters can take several bytes.
void TestAnsiCodePage::doubleByte_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<bool>("doubleByte");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("GBK by its Windows name") << QByteArray("windows-936") << true << QByteArray("windows-936");
    QTest::newRow("GBK") << QByteArray("GBK") << true << QByteArray("GBK");
    QTest::newRow("Big5") << QByteArray("Big5") << true << QByteArray("Big5");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << false << QByteArray("UTF-8");
    QTest::newRow("Western") << QByteArray("windows-1252") << false << QByteArray("windows-1252");
    QTest::newRow("unknown name falls back to UTF-8") << QByteArray("no-such-page") << false << QByteArray("UTF-8");
}

void TestAnsiCodePage::doubleByte()
{
    QFETCH(QByteArray, codePage);
    QFETCH(bool, doubleByte);
    QFETCH(QByteArray, name);
    const AnsiCodePage page(codePage);
    QCOMPARE(page.isDoubleByte(), doubleByte);
    QCOMPARE(page.name(), name);
}

void TestAnsiCodePage::nameForCodeset_data()
{
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QByteArray>("name");

    // This is the codeset name glibc reports for the C locale, plain ASCII; it is widened to UTF-8
    // instead of turning other text into question marks.
    QTest::newRow("C locale") << QByteArray("ANSI_X3.4-1968") << QByteArray("UTF-8");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("zh_CN.GBK") << QByteArray("GBK") << QByteArray("GBK");
    QTest::newRow("zh_CN.GB18030") << QByteArray("GB18030") << QByteArray("GB18030");
    QTest::newRow("unknown") << QByteArray("X-NOTHING") << QByteArray("UTF-8");
    QTest::newRow("none") << QByteArray() << QByteArray("UTF-8");
}

void TestAnsiCodePage::nameForCodeset()
{
    QFETCH(QByteArray, codeset);
    QFETCH(QByteArray, name);
    QCOMPARE(AnsiCodePage::nameForCodeset(codeset), name);
}

void TestAnsiCodePage::systemFollowsLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("C") << u"C"_s << QByteArray("UTF-8");
    QTest::newRow("C.UTF-8") << u"C.UTF-8"_s << QByteArray("UTF-8");
    QTest::newRow("zh_CN.GBK") << u"zh_CN.GBK"_s << QByteArray("GBK");
}

// In a child process, since the code page is decided once per process.
void TestAnsiCodePage::systemFollowsLocale()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, name);

    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("LANG");
    env.remove("LC_CTYPE");
    // LC_ALL outranks LC_CTYPE, LANG and the other locale variables, so it alone decides the
    // child's locale.
    env.insert("LC_ALL", locale);
    // Few systems have zh_CN.GBK generated: build it into a private locale folder.
    QTemporaryDir localeDir;
    // The name splits into localedef's source and character map: zh_CN.GBK gives -i zh_CN and -f
    // GBK. Plain C has no dot and needs no building.
    if (locale.contains('.')) {
        const QStringList parts = locale.split('.');
        QProcess localedef;
        localedef.start("localedef", {"-i", parts[0], "-f", parts[1], localeDir.filePath(locale)});
        QVERIFY(localedef.waitForFinished(60000));
        // The folder is checked, not the exit status, since localedef can return nonzero for mere
        // warnings after writing its output.
        QVERIFY2(QFileInfo(localeDir.filePath(locale)).isDir(), localedef.readAllStandardError().constData());
        // glibc looks in LOCPATH for a folder named after the locale, which is why the output
        // above is named exactly as LC_ALL.
        env.insert("LOCPATH", localeDir.path());
    }
    child.setProcessEnvironment(env);
    // The helper is expected in the same folder as this test program.
    child.start(QCoreApplication::applicationDirPath() + "/profilewriter", {"codepage"});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), name);
}

void TestAnsiCodePage::trimSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("spaces at both ends") << u"  a b  "_s << u"a b"_s;
    QTest::newRow("tabs stay") << u"\ta\t"_s << u"\ta\t"_s;
    // Only the trailing U+0020 goes. QString::trimmed() would take the ideographic space too, and
    // the tabs of the row above.
    QTest::newRow("ideographic space stays") << u"\u3000a "_s << u"\u3000a"_s;
    // The _s literal keeps its full length, so the NUL is part of the text: four units go in, and
    // a with the NUL comes out.
    QTest::newRow("NUL stops nothing") << u" a\0 "_s << u"a\0"_s;
    QTest::newRow("only spaces") << u"   "_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestAnsiCodePage::trimSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The kv:: is needed: inside the class, the plain name finds the test slot, which hides the
    // free function.
    QCOMPARE(kv::trimSpaces(text), expected);
}

// This main creates a QCoreApplication, which applicationDirPath() in systemFollowsLocale relies
// on.
QTEST_GUILESS_MAIN(TestAnsiCodePage)
#include "tst_ansicodepage.moc"
