// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifixture.h"

#include "settings/ansicodepage.h"
#include "settings/posixfile.h"
#include "settings/privateprofile.h"

#include <QFileInfo>

#include <csignal>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;
using namespace kv::testing;
using namespace Qt::StringLiterals;

namespace {

// Checks GetPrivateProfileStringA and WritePrivateProfileStringA on real files, down to single
// bytes of the caller's buffer and of the file. Data rows supply the code page, the file content
// and the arguments; reads go through readProfile, which surrounds the call with a prefilled
// buffer, while writes call the function directly and then compare the file, the folder's listing
// or the file's status. Other tests cover things that are no ordinary files, refused writes, and
// the replacement of a file as a whole. Each test function and row starts in a new temporary
// folder made by init(), and refusedWrite() also needs the profilewriter program beside the test
// program.
constexpr char Unwritten = '#';
// Number of extra bytes placed behind the size told to the reader. They are filled with Unwritten,
// so a write past the end shows as a changed byte and does not damage other memory.
constexpr int Guard = 16;

struct ReadResult
{
    // Number of bytes the call reports, without the final NUL. For text cut inside a character it
    // can be larger than the number of usable bytes.
    DWORD ret;
    QByteArray buffer; // nSize bytes followed by the guard bytes
};

// Runs one read and keeps everything it did to the buffer. The reader is told only the given size,
// though the buffer is Guard bytes longer; with size 64, 80 bytes are allocated and the last 16
// must still be '#' afterwards.
ReadResult readProfile(const QByteArray &section, const QByteArray &key, const QByteArray &def, DWORD size,
                       const QString &path, const AnsiCodePage &cp)
{
    ReadResult r;
    // The cast comes before the addition, so the sum is made in a signed 64-bit type on 64-bit
    // systems and not in the unsigned DWORD.
    r.buffer = QByteArray(qsizetype(size) + Guard, Unwritten);
    // Named so that the bytes live until the call returns; constData() points into this array.
    const QByteArray file = QFile::encodeName(path);
    r.ret = GetPrivateProfileStringA(arg(section), arg(key), arg(def), r.buffer.data(), size, file.constData(), cp);
    return r;
}

// A UTF-16LE file with its signature; the units are taken as they are, so lone surrogates stay.
QByteArray utf16File(const QString &text, const QByteArray &tail = {})
{
    QByteArray out("\xFF\xFE");
    for (const QChar c : text) {
        // Low byte first: U+503C is stored as 3C 50.
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    // The tail is added as raw bytes. A single byte there gives the file an odd length, with half
    // a UTF-16 unit at its end.
    return out + tail;
}

// A copy of the helper process in the folder, where a user without rights on the build tree
// can still start it.
QString copyHelper(const QString &folder)
{
    // Gives the path of the copy, or an empty string when copying or setting its mode fails;
    // callers must check for that.
    const QString copy = folder + QStringLiteral("/profilewriter");
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/profilewriter"), copy))
        return {};
    // Everyone gets the right to read and run the copy, because refusedWrite() may start it as
    // another user.
    if (::chmod(QFile::encodeName(copy).constData(), 0755) != 0)
        return {};
    return copy;
}

} // namespace

class TestPrivateProfile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readValue_data();
    void readValue();
    void truncation_data();
    void truncation();
    void listing_data();
    void listing();
    void write_data();
    void write();
    void writeFailure_data();
    void writeFailure();
    void cacheFlushFails();
    void notAFile_data();
    void notAFile();
    void refusedWrite_data();
    void refusedWrite();
    void replacesAtomically();
    void keepsPermissions();
    void symlinkStaysSymlink();
    void unchangedFileIsNotRewritten();
    void readsEveryTime();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("test.ini")); }

    // Holds the current folder. Replacing it in init() deletes the previous folder with all that
    // is in it, so tests that take away permissions must give them back first.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Called by Qt Test before every test function and every data row; without the new folder, a
// NoFile row would find the file of the row before it.
void TestPrivateProfile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Each row gives the file, the names asked for, the default and the expected bytes. The default is
// mostly "d" or "dflt", which differs from the stored values, so falling back to it cannot pass
// for a hit.
void TestPrivateProfile::readValue_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("def");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray u = "UTF-8";
    QTest::newRow("plain") << u << QByteArray("[s]\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("names match regardless of ASCII case") << u << QByteArray("[Button1]\nIMG=a.bmp\n") << QByteArray("bUTTON1") << QByteArray("img") << QByteArray("d") << QByteArray("a.bmp");
    // Blanks are dropped on both sides of the comparison: in the file around the names, and in the
    // names the caller passes.
    QTest::newRow("names and value trimmed") << u << QByteArray("  [  s  ]  \n  k  =  v w  \n") << QByteArray(" s ") << QByteArray(" k ") << QByteArray("d") << QByteArray("v w");
    QTest::newRow("tabs are blanks") << u << QByteArray("[s]\n\tk\t=\tv\t\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("CR line ends") << u << QByteArray("[s]\rk=v\r") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("CRLF line ends") << u << QByteArray("[s]\r\nk=v\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    // Three kinds of line end in one file, and none at the end: each line is ended by what it has,
    // not by one style found for the whole file.
    QTest::newRow("mixed line ends, no final one") << u << QByteArray("[a]\r\nk=1\n[s]\rk=v") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("blank lines and comments skipped") << u << QByteArray("\n\n; c\n[s]\n\n;k=no\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    // A ';' makes a comment even after leading blanks.
    QTest::newRow("commented key is no key") << u << QByteArray("[s]\n ;k=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("d");
    QTest::newRow("header name runs to the last bracket") << u << QByteArray("[s]junk]\nk=v\n") << QByteArray("s]junk") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("header with a bracket inside its name") << u << QByteArray("[a]b]\nk=v\n") << QByteArray("a]b") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    // The name is the text between '[' and the last ']', here " a ] ", and only then trimmed to "a
    // ]".
    QTest::newRow("header name trimmed before the last bracket") << u << QByteArray("[ a ] ]\nk=v\n") << QByteArray("a ]") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("header cut at the first bracket is another name") << u << QByteArray("[a]b]\nk=v\n") << QByteArray("a") << QByteArray("k") << QByteArray("d") << QByteArray("d");
    // The line "[x" neither opens a section nor ends the current one, so k still belongs to [s].
    QTest::newRow("'[' without ']' is no header: keys stay above") << u << QByteArray("[s]\n[x\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("'[' without ']' names no section") << u << QByteArray("[s]\n[x\nk=v\n") << QByteArray("x") << QByteArray("k") << QByteArray("d") << QByteArray("d");
    QTest::newRow("'[' inside a value starts no header") << u << QByteArray("[s]\nj=[t]\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("header after leading blanks") << u << QByteArray("[a]\nk=1\n \t[s]\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("section ends at an indented header") << u << QByteArray("[s]\nj=1\n  [t]\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("d");
    QTest::newRow("key ends at the first =") << u << QByteArray("[s]\nk=a=b\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("a=b");
    // Trimming comes before the quotes are removed and is not repeated after, so quoted spaces
    // survive.
    QTest::newRow("double quotes removed") << u << QByteArray("[s]\nk=\"  v  \"\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("  v  ");
    QTest::newRow("single quotes removed") << u << QByteArray("[s]\nk='v'\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("unmatched quotes kept") << u << QByteArray("[s]\nk=\"v'\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("\"v'");
    // A lone quote is the first and the last character at once; without a length check it would
    // count as a pair and be removed.
    QTest::newRow("a lone quote kept") << u << QByteArray("[s]\nk=\"\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("\"");
    QTest::newRow("only one pair removed") << u << QByteArray("[s]\nk=\"\"v\"\"\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("\"v\"");
    QTest::newRow("empty quotes give empty value") << u << QByteArray("[s]\nk=\"\"\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("");
    QTest::newRow("first of duplicate keys") << u << QByteArray("[s]\nk=1\nK=2\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("1");
    // The search ends with the first matching section even if the key is missing there; the j in
    // [S] is not found.
    QTest::newRow("only first of duplicate sections") << u << QByteArray("[s]\nk=1\n[S]\nj=2\n") << QByteArray("s") << QByteArray("j") << QByteArray("d") << QByteArray("d");
    QTest::newRow("keys before the first header") << u << QByteArray("k=top\n[s]\nk=v\n") << QByteArray("") << QByteArray("k") << QByteArray("d") << QByteArray("top");
    QTest::newRow("missing file") << u << NoFile << QByteArray("s") << QByteArray("k") << QByteArray("dflt") << QByteArray("dflt");
    QTest::newRow("missing section") << u << QByteArray("[t]\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("dflt") << QByteArray("dflt");
    QTest::newRow("missing key") << u << QByteArray("[s]\nj=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("dflt") << QByteArray("dflt");
    // A key that is present but empty gives zero bytes; the default is for missing ones only.
    QTest::newRow("empty value is not missing") << u << QByteArray("[s]\nk=\n") << QByteArray("s") << QByteArray("k") << QByteArray("dflt") << QByteArray("");
    // Only the end of the default is trimmed, tabs included; its leading space stays.
    QTest::newRow("default loses trailing blanks") << u << NoFile << QByteArray("s") << QByteArray("k") << QByteArray(" d  \t ") << QByteArray(" d");
    QTest::newRow("default of spaces only is empty") << u << NoFile << QByteArray("s") << QByteArray("k") << QByteArray("   ") << QByteArray("");
    QTest::newRow("default keeps inner spaces") << u << NoFile << QByteArray("s") << QByteArray("k") << QByteArray("one two  ") << QByteArray("one two");
    QTest::newRow("GBK default keeps a trail byte that is no blank") << QByteArray("windows-936") << NoFile << QByteArray("s") << QByteArray("k") << inGbk(u"值 "_s) << inGbk(u"值"_s);
    QTest::newRow("null default is empty") << u << NoFile << QByteArray("s") << QByteArray("k") << Null << QByteArray("");
    // A line with nothing before the '=' is no entry, so asking for an empty key name does not
    // reach it.
    QTest::newRow("empty key name gives default") << u << QByteArray("[s]\n=v\n") << QByteArray("s") << QByteArray("") << QByteArray("d") << QByteArray("d");
    QTest::newRow("line without = is no key") << u << QByteArray("[s]\nk\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("d");
    QTest::newRow("UTF-8 signature before first header") << u << QByteArray("\xEF\xBB\xBF[s]\nk=v\n") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    // Only the first three bytes are taken as the signature. The second U+FEFF is part of the
    // key's name and the caller must pass it too.
    QTest::newRow("name starting with U+FEFF after the signature") << u << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFk=v\n") << QByteArray("") << QByteArray("\xEF\xBB\xBFk") << QByteArray("d") << QByteArray("v");
    QTest::newRow("UTF-8 names and values") << u << QString("[按钮]\n图=值\n").toUtf8() << QString("按钮").toUtf8() << QString("图").toUtf8() << QByteArray("d") << QString("值").toUtf8();

    // GBK: 乚 ends in ']', 乕 in '[', 乗 in '\'; 丄 and 乤 differ only in the case of their trail byte.
    const QByteArray g = "windows-936";
    QTest::newRow("GBK trail byte ] inside a section name") << g << inGbk(u"[乚乚]\nk=值\n"_s) << inGbk(u"乚乚"_s) << QByteArray("k") << QByteArray("d") << inGbk(u"值"_s);
    // The second byte of this character equals '[', so brackets have to be looked for by character
    // and not by byte.
    QTest::newRow("GBK trail byte [ starts no header") << g << inGbk(u"[s]\n乕=v\n"_s) << QByteArray("s") << inGbk(u"乕"_s) << QByteArray("d") << QByteArray("v");
    QTest::newRow("GBK trail byte \\ ends a value") << g << inGbk(u"[s]\nk=乗\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << inGbk(u"乗"_s);
    // Folding the case of every byte would make these two different characters equal and return v
    // from the wrong section.
    QTest::newRow("GBK trail bytes are not case-folded") << g << inGbk(u"[丄]\nk=v\n"_s) << inGbk(u"乤"_s) << QByteArray("k") << QByteArray("d") << QByteArray("d");
    // The counterpart to the row above: the plain S next to a double-byte character is still
    // matched in either case.
    QTest::newRow("GBK lead bytes beside ASCII case-folded") << g << inGbk(u"[丄S]\nk=v\n"_s) << inGbk(u"丄s"_s) << QByteArray("k") << QByteArray("d") << QByteArray("v");

    // UTF-16LE files: names and values cross to and from the caller's code page.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("UTF-16 file: plain, CR LF") << u << utf16File(u"[s]\r\nk=v\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("UTF-16 file: LF only") << u << utf16File(u"[a]\nx=1\n[s]\nk=v\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("UTF-16 file: names match regardless of ASCII case") << u << utf16File(u"[Button1]\r\nIMG=a.bmp\r\n"_s) << QByteArray("bUTTON1") << QByteArray("img") << QByteArray("d") << QByteArray("a.bmp");
    QTest::newRow("UTF-16 file: quotes removed") << u << utf16File(u"[s]\r\nk=\"  v  \"\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("  v  ");
    QTest::newRow("UTF-16 file: Chinese in UTF-8") << u << utf16File(u"[按钮]\r\n图=值\r\n"_s) << QString("按钮").toUtf8() << QString("图").toUtf8() << QByteArray("d") << QString("值").toUtf8();
    QTest::newRow("UTF-16 file: Chinese in GBK") << g << utf16File(u"[乚乕]\r\n乗=值\r\n"_s) << inGbk(u"乚乕"_s) << inGbk(u"乗"_s) << QByteArray("d") << inGbk(u"值"_s);
    QTest::newRow("UTF-16 file: character GBK cannot hold becomes ?") << g << utf16File(u"[s]\r\nk=a"_s + pair + u"b\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("a?b");
    QTest::newRow("UTF-16 file: surrogate pair in UTF-8") << u << utf16File(u"[s]\r\nk="_s + pair + u"\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << pair.toUtf8();
    // Bad text in one line must not stop the reader from finding a key in another.
    QTest::newRow("UTF-16 file: lone surrogate in another line") << u << utf16File(u"[s]\r\nj=a"_s + QChar(0xD800) + u"\r\nk=v\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("UTF-16 file: lone surrogate in the value becomes ?") << u << utf16File(u"[s]\r\nk=a"_s + QChar(0xDC00) + u"b\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("a?b");
    QTest::newRow("UTF-16 file: odd length: last byte ignored") << u << utf16File(u"[s]\r\nk=v\r\n"_s, "\x41") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    // With no line end after the value, the stray byte directly follows it and must not become
    // part of "v".
    QTest::newRow("UTF-16 file: odd length without last line end") << u << utf16File(u"[s]\r\nk=v"_s, "\x41") << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("v");
    QTest::newRow("UTF-16 file: signature alone") << u << utf16File({}) << QByteArray("s") << QByteArray("k") << QByteArray("d") << QByteArray("d");
}

void TestPrivateProfile::readValue()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, def);
    QFETCH(QByteArray, expected);

    if (content != NoFile)
        QVERIFY(putFile(iniPath(), content));
    // The size of 64 is larger than any value in the rows, so nothing is cut here; truncation()
    // covers that.
    const ReadResult r = readProfile(section, key, def, 64, iniPath(), AnsiCodePage(codePage));

    QCOMPARE(r.ret, DWORD(expected.size()));
    // The value must be followed by a NUL. For "v" that is two bytes written, and the check below
    // expects the other 78 of 80 to be '#' still.
    QCOMPARE(r.buffer.left(expected.size() + 1), expected + '\0');
    // The rest of the buffer stays as it was.
    QCOMPARE(r.buffer.mid(expected.size() + 1), QByteArray(64 + Guard - expected.size() - 1, Unwritten));
    // For a NoFile row this also shows that a read does not create the file.
    QCOMPARE(fileBytes(iniPath()), content); // reads change nothing
}

// Each row gives the stored value, the buffer size, the bytes that may remain and the returned
// count. At size 1024 there is room for 1023 bytes and the NUL.
void TestPrivateProfile::truncation_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<uint>("ret");

    const QByteArray a1021(1021, 'a'), a1022(1022, 'a'), a1023(1023, 'a');
    QTest::newRow("exactly size-1 bytes") << QByteArray("UTF-8") << a1023 << 1024u << a1023 << 1023u;
    QTest::newRow("one byte too many") << QByteArray("UTF-8") << a1023 + 'b' << 1024u << a1023 << 1023u;
    QTest::newRow("far too long") << QByteArray("UTF-8") << QByteArray(5000, 'c') << 1024u << QByteArray(1023, 'c') << 1023u;
    // 1021 bytes and one double byte make 1023, which just fits; the next row has one more byte in
    // front and cuts the character.
    QTest::newRow("GBK double byte fits at the end") << QByteArray("windows-936") << a1021 + inGbk(u"值"_s) << 1024u << a1021 + inGbk(u"值"_s) << 1023u;
    // 1022 bytes leave room for half a character. That half is replaced by NUL, yet the return
    // value is 1023: it counts the room used, not the 1022 bytes left.
    QTest::newRow("GBK cut inside a double byte") << QByteArray("windows-936") << a1022 + inGbk(u"值"_s) << 1024u << a1022 << 1023u;
    // Of 1200 bytes 1023 would fit, which is 511 characters and a half one. The 1022 whole bytes
    // stay and the count is again 1023.
    QTest::newRow("GBK all double bytes, odd room") << QByteArray("windows-936") << inGbk(QString(600, u'值')) << 1024u << inGbk(QString(511, u'值')) << 1023u;
    // The character has three bytes and only two would fit; both are cleared, so two bytes fewer
    // than the returned 1023 remain.
    QTest::newRow("UTF-8 cut inside a character") << QByteArray("UTF-8") << a1021 + QString("值").toUtf8() << 1024u << a1021 << 1023u;
    // With a size of 1 the NUL takes the whole buffer and the count is 0.
    QTest::newRow("size 1 holds only the NUL") << QByteArray("UTF-8") << QByteArray("abc") << 1u << QByteArray() << 0u;
    QTest::newRow("size 2") << QByteArray("UTF-8") << QByteArray("abc") << 2u << QByteArray("a") << 1u;
}

void TestPrivateProfile::truncation()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, value);
    QFETCH(uint, size);
    QFETCH(QByteArray, expected);
    QFETCH(uint, ret);

    QVERIFY(putFile(iniPath(), "[s]\nk=" + value + "\n"));
    // The default is empty, so bytes found in the buffer can only come from the file.
    const ReadResult r = readProfile("s", "k", "", size, iniPath(), AnsiCodePage(codePage));

    // The count is checked apart from the bytes because the two differ when a character is cut in
    // half.
    QCOMPARE(r.ret, DWORD(ret));
    QCOMPARE(r.buffer.left(expected.size()), expected);
    // Within the buffer only NULs follow the copied bytes; nothing is written past it.
    QCOMPARE(r.buffer.mid(expected.size(), size - expected.size()), QByteArray(size - expected.size(), '\0'));
    QCOMPARE(r.buffer.mid(size), QByteArray(Guard, Unwritten));
}

// A list is names with a NUL after each and one more NUL at its end. The return value leaves out
// only that last NUL. When the list is cut, it is the size minus 2, which is how a caller can
// tell.
void TestPrivateProfile::listing_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<uint>("ret");

    const QByteArray u = "UTF-8";
    // Holds what a section list must treat specially: a key before the first header, a name with
    // blanks around it and a header with an empty name, which is left out.
    const QByteArray file = "top=1\n[alpha]\nx=1\n; c\n[ Beta ]\n[]\n[gamma]\n";
    // The length is given because the text has NULs inside; without it the array would end after
    // "alpha". 6 + 5 + 6 bytes for the names and one final NUL make 18, and the call returns 17.
    QTest::newRow("sections") << u << file << Null << Null << 64u << QByteArray("alpha\0Beta\0gamma\0\0", 18) << 17u;
    QTest::newRow("sections, key ignored") << u << file << Null << QByteArray("x") << 64u << QByteArray("alpha\0Beta\0gamma\0\0", 18) << 17u;
    QTest::newRow("sections: '[' lines without ']' left out") << u << QByteArray("[a]\n[b\n[c]d]\n") << Null << Null << 64u << QByteArray("a\0c]d\0\0", 7) << 6u;
    QTest::newRow("keys after a '[' line without ']'") << u << QByteArray("[s]\na=1\n[x\nb=2\n[t]\nc=3\n") << QByteArray("s") << Null << 64u << QByteArray("a\0b\0\0", 5) << 4u;
    // The list needs exactly 2 + 1 + 1 bytes. It returns 3, the size minus 1, and so differs from
    // a cut list.
    QTest::newRow("sections fit exactly") << u << QByteArray("[ab]\n") << Null << Null << 4u << QByteArray("ab\0\0", 4) << 3u;
    // Two of the 9 bytes are kept for the closing NULs, so 7 are copied: "alpha", its NUL and the
    // "b" of "beta".
    QTest::newRow("sections cut") << u << QByteArray("[alpha]\n[beta]\n") << Null << Null << 9u << QByteArray("alpha\0b\0\0", 9) << 7u;
    // The default "d" that listing() passes is not used for a section list; the result is an empty
    // list with a count of 0.
    QTest::newRow("sections of a missing file") << u << NoFile << Null << Null << 64u << QByteArray("\0\0", 2) << 0u;
    // Keys come back with the case and inner spaces they have in the file. Comments, lines without
    // '=' and lines with an empty name are left out.
    QTest::newRow("keys as stored") << u << QByteArray("[s]\n  Key One = 1\nk2=\n;c=3\nnokey\n=4\n[t]\nk3=3\n") << QByteArray("S") << Null << 64u << QByteArray("Key One\0k2\0\0", 12) << 11u;
    QTest::newRow("keys of the part before the first header") << u << QByteArray("a=1\nb=2\n[s]\nc=3\n") << QByteArray("") << Null << 64u << QByteArray("a\0b\0\0", 5) << 4u;
    // Here the default does take the place of the list, and it too is closed with two NULs.
    QTest::newRow("keys of a missing section give the default") << u << QByteArray("[t]\nk=1\n") << QByteArray("s") << Null << 64u << QByteArray("d\0\0", 3) << 1u;
    QTest::newRow("keys of an empty section give the default") << u << QByteArray("[s]\n[t]\nk=1\n") << QByteArray("s") << Null << 64u << QByteArray("d\0\0", 3) << 1u;
    // The two characters take 4 bytes, but size 5 minus the two closing NULs leaves 3. The half
    // character is cleared, and the count remains 3 though only 2 bytes of text are left.
    QTest::newRow("GBK keys cut inside a double byte") << QByteArray("windows-936") << inGbk(u"[s]\n值值=1\n"_s) << QByteArray("s") << Null << 5u << inGbk(u"值"_s) + QByteArray(3, '\0') << 3u;

    // UTF-16LE files: the names listed cross to the caller's code page.
    const QByteArray g = "windows-936";
    // The length is written as its parts: "a" and its NUL, six bytes for two characters in UTF-8,
    // and two NULs.
    QTest::newRow("UTF-16 file: section list") << u << utf16File(u"[a]\r\n[按钮]\r\n"_s) << Null << Null << 64u << QByteArray("a\0按钮\0\0", 2 + 6 + 2) << 9u;
    QTest::newRow("UTF-16 file: key list in GBK") << g << utf16File(u"[s]\r\n乗=1\r\nk=2\r\n"_s) << QByteArray("s") << Null << 64u << inGbk(u"乗"_s) + QByteArray("\0k\0\0", 4) << 5u;
}

void TestPrivateProfile::listing()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(uint, size);
    QFETCH(QByteArray, expected);
    QFETCH(uint, ret);

    if (content != NoFile)
        QVERIFY(putFile(iniPath(), content));
    const ReadResult r = readProfile(section, key, "d", size, iniPath(), AnsiCodePage(codePage));

    QCOMPARE(r.ret, DWORD(ret));
    // Unlike in readValue(), the bytes between the end of the list and the given size are not
    // checked; only the list and the guard bytes are.
    QCOMPARE(r.buffer.left(expected.size()), expected);
    QCOMPARE(r.buffer.mid(size), QByteArray(Guard, Unwritten));
    QCOMPARE(fileBytes(iniPath()), content); // reads change nothing
}

// Each row gives the whole file before and after the call, so a change to any other line fails the
// test. A null value deletes the key, and a null key deletes the section whatever the value is.
void TestPrivateProfile::write_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    const QByteArray u = "UTF-8";
    QTest::newRow("creates the file with CR LF") << u << NoFile << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[s]\r\nk=v\r\n");
    QTest::newRow("names trimmed") << u << NoFile << QByteArray(" s ") << QByteArray(" k ") << QByteArray("v") << QByteArray("[s]\r\nk=v\r\n");
    QTest::newRow("empty existing file gets CR LF") << u << QByteArray("") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[s]\r\nk=v\r\n");
    // A new line takes the line end the file already uses; CR LF is for files that have none yet.
    QTest::newRow("LF file stays LF") << u << QByteArray("[a]\nx=1\n") << QByteArray("a") << QByteArray("y") << QByteArray("2") << QByteArray("[a]\nx=1\ny=2\n");
    QTest::newRow("CR file stays CR") << u << QByteArray("[a]\rx=1\r") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[a]\rx=1\r[s]\rk=v\r");
    QTest::newRow("key replaced after a '[' line without ']'") << u << QByteArray("[s]\n[x\nk=1\n") << QByteArray("s") << QByteArray("k") << QByteArray("2") << QByteArray("[s]\n[x\nk=2\n");
    QTest::newRow("key written into a header with inner bracket") << u << QByteArray("[a]b]\nk=1\n") << QByteArray("a]b") << QByteArray("k") << QByteArray("2") << QByteArray("[a]b]\nk=2\n");
    QTest::newRow("new section at the end") << u << QByteArray("[a]\nx=1\n") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[a]\nx=1\n[s]\nk=v\n");
    // The unfinished last line is ended first. Otherwise the header would be glued to it as
    // "x=1[s]" and never be found.
    QTest::newRow("new section after a last line without end") << u << QByteArray("[a]\nx=1") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[a]\nx=1\n[s]\nk=v\n");
    QTest::newRow("CRLF file stays CRLF") << u << QByteArray("[a]\r\nx=1\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[a]\r\nx=1\r\n[s]\r\nk=v\r\n");
    // The line is built anew from the stored name and the new value. Its indentation, the spaces
    // around '=' and the text after ';' are lost, since that text was part of the old value.
    QTest::newRow("replaced in place, stored name kept") << u << QByteArray("; top\n[S]\n  KEY = old ; kept?\nother=1\n") << QByteArray("s") << QByteArray("key") << QByteArray("new") << QByteArray("; top\n[S]\nKEY=new\nother=1\n");
    // The place is after the last line that is not blank, comments included, so the empty line
    // that separates the sections stays below the new key.
    QTest::newRow("new key after the last line of its section") << u << QByteArray("[s]\na=1\n; c\n\n[t]\nb=2\n") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[s]\na=1\n; c\nk=v\n\n[t]\nb=2\n");
    QTest::newRow("new key in a section with only its header") << u << QByteArray("[s]\n[t]\n") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[s]\nk=v\n[t]\n");
    QTest::newRow("new key after a header without line end") << u << QByteArray("[s]") << QByteArray("s") << QByteArray("k") << QByteArray("v") << QByteArray("[s]\r\nk=v\r\n");
    // The b in the second [s] is not seen by readers, so it is not replaced; the first section
    // gets its own b, which reads then find.
    QTest::newRow("first of duplicate sections is written") << u << QByteArray("[s]\na=1\n[s]\nb=2\n") << QByteArray("s") << QByteArray("b") << QByteArray("3") << QByteArray("[s]\na=1\nb=3\n[s]\nb=2\n");
    QTest::newRow("first of duplicate keys is replaced") << u << QByteArray("[s]\nk=1\nk=2\n") << QByteArray("s") << QByteArray("k") << QByteArray("3") << QByteArray("[s]\nk=3\nk=2\n");
    QTest::newRow("value written as given") << u << QByteArray("[s]\n") << QByteArray("s") << QByteArray("k") << QByteArray("  \"q\"  ") << QByteArray("[s]\nk=  \"q\"  \n");
    QTest::newRow("empty value keeps the key") << u << QByteArray("[s]\nk=old\n") << QByteArray("s") << QByteArray("k") << QByteArray("") << QByteArray("[s]\nk=\n");
    QTest::newRow("key before the first header") << u << QByteArray("k=1\n\n[s]\n") << QByteArray("") << QByteArray("j") << QByteArray("v") << QByteArray("k=1\nj=v\n\n[s]\n");
    // Keys without a section can only stand above the first header, so the line goes to the very
    // top and not to the end.
    QTest::newRow("first key before any header") << u << QByteArray("[s]\n") << QByteArray("") << QByteArray("j") << QByteArray("v") << QByteArray("j=v\n[s]\n");
    // The new first line has to go behind the signature; in front of it, the signature would end
    // up in the middle of the text.
    QTest::newRow("UTF-8 signature kept") << u << QByteArray("\xEF\xBB\xBF[s]\n") << QByteArray("") << QByteArray("j") << QByteArray("v") << QByteArray("\xEF\xBB\xBFj=v\n[s]\n");
    // Readers skip one signature, so a first line that itself starts with U+FEFF gets one in front.
    QTest::newRow("name starting with U+FEFF first in a new file") << u << NoFile << QByteArray("") << QByteArray("\xEF\xBB\xBFk") << QByteArray("v") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFk=v\r\n");
    // Once "a=1" is gone, the U+FEFF of the next name would stand at the start of the file and be
    // skipped as a signature, leaving a key named "b". The literal is split because "\xBFb" would
    // be read as one longer hex number.
    QTest::newRow("deletion moves a name starting with U+FEFF first") << u << QByteArray("a=1\n\xEF\xBB\xBF" "b=2\n") << QByteArray("") << QByteArray("a") << Null << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "b=2\n");
    QTest::newRow("delete key") << u << QByteArray("[s]\na=1\n K = v\nb=2\n") << QByteArray("s") << QByteArray("k") << Null << QByteArray("[s]\na=1\nb=2\n");
    QTest::newRow("delete first of duplicate keys") << u << QByteArray("[s]\nk=1\nk=2\n") << QByteArray("s") << QByteArray("k") << Null << QByteArray("[s]\nk=2\n");
    QTest::newRow("delete last key without line end") << u << QByteArray("[s]\na=1\nk=2") << QByteArray("s") << QByteArray("k") << Null << QByteArray("[s]\na=1\n");
    // Deleting what does not exist counts as success, and a commented-out key is not taken for the
    // key.
    QTest::newRow("delete absent key") << u << QByteArray("[s]\na=1\n;k=1\n") << QByteArray("s") << QByteArray("k") << Null << QByteArray("[s]\na=1\n;k=1\n");
    QTest::newRow("delete key of absent section") << u << QByteArray("[t]\nk=1\n") << QByteArray("s") << QByteArray("k") << Null << QByteArray("[t]\nk=1\n");
    // A deletion must not leave an empty file behind where there was none.
    QTest::newRow("delete key of missing file") << u << NoFile << QByteArray("s") << QByteArray("k") << Null << NoFile;
    // Sections with comments, blank lines, odd spacing and CR LF. A section reaches from its
    // header to the next one, so deleting [s] also takes its comment and blank line.
    const QByteArray layout = "; head\r\n[a]\r\nx = 1\r\n\r\n[s]\r\nk=v\r\n; c\r\n\r\n[t]\r\n  y=2  \r\n";
    QTest::newRow("delete section") << u << layout << QByteArray("S") << Null << QByteArray("") << QByteArray("; head\r\n[a]\r\nx = 1\r\n\r\n[t]\r\n  y=2  \r\n");
    QTest::newRow("delete section, null value") << u << layout << QByteArray("s") << Null << Null << QByteArray("; head\r\n[a]\r\nx = 1\r\n\r\n[t]\r\n  y=2  \r\n");
    QTest::newRow("delete last section") << u << layout << QByteArray("t") << Null << QByteArray("") << QByteArray("; head\r\n[a]\r\nx = 1\r\n\r\n[s]\r\nk=v\r\n; c\r\n\r\n");
    // Only the first [s] goes. The second one, hidden from readers until then, is the one they
    // find afterwards.
    QTest::newRow("delete first of duplicate sections") << u << QByteArray("[s]\na=1\n[s]\nb=2\n") << QByteArray("s") << Null << QByteArray("") << QByteArray("[s]\nb=2\n");
    // The line "[x" does not end the section, so the b below it is deleted as well.
    QTest::newRow("delete section with a '[' line without ']'") << u << QByteArray("[s]\na=1\n[x\nb=2\n[t]\nc=3\n") << QByteArray("s") << Null << Null << QByteArray("[t]\nc=3\n");
    QTest::newRow("delete absent section") << u << layout << QByteArray("u") << Null << QByteArray("") << layout;
    QTest::newRow("delete section of missing file") << u << NoFile << QByteArray("s") << Null << QByteArray("") << NoFile;
    QTest::newRow("other lines kept byte for byte") << u << layout << QByteArray("a") << QByteArray("z") << QByteArray("9") << QByteArray("; head\r\n[a]\r\nx = 1\r\nz=9\r\n\r\n[s]\r\nk=v\r\n; c\r\n\r\n[t]\r\n  y=2  \r\n");

    const QByteArray g = "windows-936";
    QTest::newRow("GBK names and value") << g << NoFile << inGbk(u"乚乕"_s) << inGbk(u"乗"_s) << inGbk(u"值"_s) << inGbk(u"[乚乕]\r\n乗=值\r\n"_s);
    QTest::newRow("GBK key replaced") << g << inGbk(u"[乚]\n乗=旧\n"_s) << inGbk(u"乚"_s) << inGbk(u"乗"_s) << inGbk(u"新"_s) << inGbk(u"[乚]\n乗=新\n"_s);
    // The names differ in a trail byte, so this is a new section at the end and not an overwrite
    // of the existing one.
    QTest::newRow("GBK trail byte case makes another section") << g << inGbk(u"[丄]\nk=1\n"_s) << inGbk(u"乤"_s) << QByteArray("k") << QByteArray("2") << inGbk(u"[丄]\nk=1\n[乤]\nk=2\n"_s);
    QTest::newRow("GBK section deleted") << g << inGbk(u"[乚]\nk=1\n[乕]\nk=2\n"_s) << inGbk(u"乚"_s) << Null << QByteArray("") << inGbk(u"[乕]\nk=2\n"_s);

    // UTF-16LE files stay UTF-16LE with their signature.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The comment holds characters outside ASCII, which each write below has to carry through
    // unchanged.
    const QString utf16Layout = u"; 注释\r\n[a]\r\nx = 1\r\n\r\n[s]\r\nk=v\r\n"_s;
    QTest::newRow("UTF-16 file: value replaced, CR LF kept") << u << utf16File(utf16Layout) << QByteArray("s") << QByteArray("k") << QByteArray("new") << utf16File(u"; 注释\r\n[a]\r\nx = 1\r\n\r\n[s]\r\nk=new\r\n"_s);
    QTest::newRow("UTF-16 file: new key") << u << utf16File(utf16Layout) << QByteArray("a") << QByteArray("y") << QByteArray("2") << utf16File(u"; 注释\r\n[a]\r\nx = 1\r\ny=2\r\n\r\n[s]\r\nk=v\r\n"_s);
    QTest::newRow("UTF-16 file: new section") << u << utf16File(utf16Layout) << QByteArray("t") << QByteArray("z") << QByteArray("9") << utf16File(utf16Layout + u"[t]\r\nz=9\r\n"_s);
    QTest::newRow("UTF-16 file: LF file stays LF") << u << utf16File(u"[s]\nk=1\n"_s) << QByteArray("s") << QByteArray("j") << QByteArray("2") << utf16File(u"[s]\nk=1\nj=2\n"_s);
    QTest::newRow("UTF-16 file: key deleted") << u << utf16File(utf16Layout) << QByteArray("s") << QByteArray("k") << Null << utf16File(u"; 注释\r\n[a]\r\nx = 1\r\n\r\n[s]\r\n"_s);
    QTest::newRow("UTF-16 file: section deleted") << u << utf16File(utf16Layout) << QByteArray("a") << Null << Null << utf16File(u"; 注释\r\n[s]\r\nk=v\r\n"_s);
    // The caller's UTF-8 is converted before it is stored: the last character comes in as four
    // bytes and goes out as a surrogate pair.
    QTest::newRow("UTF-16 file: UTF-8 text stored as UTF-16") << u << utf16File(u"[s]\r\n"_s) << QString("按钮").toUtf8() << QString("图").toUtf8() << QString("值").toUtf8() + pair.toUtf8() << utf16File(u"[s]\r\n[按钮]\r\n图=值"_s + pair + u"\r\n"_s);
    QTest::newRow("UTF-16 file: GBK text stored as UTF-16") << g << utf16File(u"[乚]\r\n乗=旧\r\n"_s) << inGbk(u"乚"_s) << inGbk(u"乗"_s) << inGbk(u"新"_s) << utf16File(u"[乚]\r\n乗=新\r\n"_s);
    // Only the caller's names and value may pass through GBK. Were the whole file converted to it
    // and back, the characters in j that GBK lacks would turn into '?'.
    QTest::newRow("UTF-16 file: GBK: text it cannot hold elsewhere kept") << g << utf16File(u"[s]\r\nj="_s + pair + u"é한\r\nk=1\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("2") << utf16File(u"[s]\r\nj="_s + pair + u"é한\r\nk=2\r\n"_s);
    // The low surrogate stands before the high one, so the two do not form a valid pair, and a
    // strict decoder would replace both.
    QTest::newRow("UTF-16 file: lone surrogates kept") << u << utf16File(u"[s]\r\nj="_s + QChar(0xDC00) + QChar(0xD800) + u"\r\nk=1\r\n"_s) << QByteArray("s") << QByteArray("k") << QByteArray("2") << utf16File(u"[s]\r\nj="_s + QChar(0xDC00) + QChar(0xD800) + u"\r\nk=2\r\n"_s);
    // The half unit at the end is no text, but it is put back as the last byte after the change.
    QTest::newRow("UTF-16 file: odd last byte kept") << u << utf16File(u"[s]\r\nk=1\r\n"_s, "\x7F") << QByteArray("s") << QByteArray("k") << QByteArray("2") << utf16File(u"[s]\r\nk=2\r\n"_s, "\x7F");
    QTest::newRow("UTF-16 file: signature alone") << u << utf16File({}) << QByteArray("s") << QByteArray("k") << QByteArray("v") << utf16File(u"[s]\r\nk=v\r\n"_s);
    // The file expected here holds U+FEFF three times: once from utf16File() as the signature and
    // twice from the string, the last being the first character of the name. The read back in
    // write() must find the key by that full name.
    QTest::newRow("UTF-16 file: name starting with U+FEFF first") << u << utf16File({}) << QByteArray("") << QByteArray("\xEF\xBB\xBFk") << QByteArray("v") << utf16File(QString(2, QChar(0xFEFF)) + u"k=v\r\n"_s);
    // With nothing to change, even the odd last byte stays as it is.
    QTest::newRow("UTF-16 file: nothing to delete: untouched") << u << utf16File(utf16Layout, "\x01") << QByteArray("s") << QByteArray("absent") << Null << utf16File(utf16Layout, "\x01");
}

void TestPrivateProfile::write()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);

    const AnsiCodePage cp(codePage);
    if (before != NoFile)
        QVERIFY(putFile(iniPath(), before));
    const QByteArray file = QFile::encodeName(iniPath());
    // Rows that delete something absent are expected to succeed too.
    QVERIFY(WritePrivateProfileStringA(arg(section), arg(key), arg(value), file.constData(), cp));
    QCOMPARE(fileBytes(iniPath()), after);
    // The listing includes hidden files, so a temporary file left by the write would show up, as
    // would a file created by a mere deletion.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             after == NoFile ? QStringList() : QStringList{QStringLiteral("test.ini")});
    // What was stored reads back, in the caller's code page whatever the file's encoding, unless
    // the reader trims or unquotes it.
    const bool verbatim = value.trimmed() == value && !value.startsWith('"') && !value.startsWith('\'');
    // Deletions store nothing, and values with outer blanks or a leading quote would come back
    // changed, so for these the comparison of the file's bytes has to do.
    if (key != Null && value != Null && verbatim) {
        const ReadResult r = readProfile(section, key, "d", 64, iniPath(), cp);
        QCOMPARE(r.buffer.left(value.size() + 1), value + '\0');
    }
}

void TestPrivateProfile::writeFailure_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("missing folder") << QByteArray("s") << QByteArray("k") << QStringLiteral("no/such/folder/test.ini");
    QTest::newRow("path names a folder") << QByteArray("s") << QByteArray("k") << QStringLiteral("sub/");
    QTest::newRow("null section") << Null << QByteArray("k") << QStringLiteral("test.ini");
    // The name is trimmed to nothing and refused. A section may be empty, as it then means the
    // part above the first header; a key may not.
    QTest::newRow("blank key name") << QByteArray("s") << QByteArray("  ") << QStringLiteral("test.ini");
    QTest::newRow("empty file name") << QByteArray("s") << QByteArray("k") << QString();
}

void TestPrivateProfile::writeFailure()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QString, fileName);

    // Made before the call, so that one row can name an existing folder as its file. Afterwards
    // the folder must still be there, empty and alone.
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    // The empty name is passed on as it is, because filePath() would turn it into the path of the
    // temporary folder.
    const QByteArray file = fileName.isEmpty() ? QByteArray("") : QFile::encodeName(m_dir->filePath(fileName));
    QVERIFY(!WritePrivateProfileStringA(arg(section), arg(key), "v", file.constData(), utf8()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"sub"});
    QVERIFY(QDir(m_dir->filePath("sub")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// On Windows a call with all three strings null asks for cached files to be flushed. Here it
// returns 0, even though the file exists and could be written, and leaves the content alone.
void TestPrivateProfile::cacheFlushFails()
{
    const QByteArray before = "[s]\nk=1\n";
    QVERIFY(putFile(iniPath(), before));
    const QByteArray file = QFile::encodeName(iniPath());
    QCOMPARE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.constData(), utf8()), BOOL(0));
    QCOMPARE(fileBytes(iniPath()), before);
}

// Things at the file's path that a plain open or read could hang on or never finish: opening a
// FIFO waits for the other side, and /dev/zero has no end.
void TestPrivateProfile::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO without a writer") << QStringLiteral("fifo");
    QTest::newRow("FIFO with an endless writer") << QStringLiteral("fifo-writer");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("a sparse file far beyond any INI's size") << QStringLiteral("huge");
}

// Reads give the default at once and writes refuse; nothing is waited for or read without end,
// and the thing stays what it was.
void TestPrivateProfile::notAFile()
{
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(iniPath());
    // Started only for the FIFO with a writer; for the other kinds it stays in the state
    // NotRunning, which the clean-up at the end relies on.
    QProcess writer;
    if (kind.startsWith(u"fifo")) {
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        // With exec the shell becomes the yes process itself, so killing the QProcess ends the
        // writer and leaves no child behind. The path is passed as $0, which spares any quoting of
        // it inside the command.
        if (kind == u"fifo-writer") {
            // Opening for writing blocks until a reader comes; it keeps writing as long as one listens.
            writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec yes x > \"$0\""), iniPath()});
            QVERIFY(writer.waitForStarted());
        }
    } else if (kind == u"zero") {
        // The path is a link, so what counts is the device it leads to and not the link itself.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), iniPath()));
    } else if (kind == u"huge") {
        // Starts with the very key asked for: a read of it would find it.
        QVERIFY(putFile(iniPath(), "[s]\nk=found\n"));
        // One byte over the limit, the smallest size that must be refused. The added part is a
        // hole that takes up no real space on file systems with sparse files.
        QVERIFY(QFile::resize(iniPath(), qint64(PosixFile::DefaultMaxSize) + 1));
    } else {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("test.ini")));
    }

    // The second round runs after the refused writes, so it would notice if one of them had put an
    // ordinary file in place of the thing.
    for (int round = 0; round < 2; ++round) {
        const ReadResult r = readProfile("s", "k", "dflt", 16, iniPath(), utf8());
        QCOMPARE(r.ret, DWORD(4));
        QCOMPARE(r.buffer.left(5), QByteArray("dflt\0", 5));
        // The section list is asked for as well; it must be empty, just two NULs, even for the
        // large file that does begin with a section.
        const ReadResult list = readProfile(Null, Null, "", 16, iniPath(), utf8());
        QCOMPARE(list.buffer.left(2), QByteArray("\0\0", 2));
        QVERIFY(!WritePrivateProfileStringA("s", "k", "v", path.constData(), utf8()));
        // A deletion also has to read the file before it can change it, so it must refuse just
        // like the write above.
        QVERIFY(!WritePrivateProfileStringA("s", nullptr, nullptr, path.constData(), utf8()));
    }

    struct stat st;
    // lstat looks at the path itself and follows no link, so st describes the very thing that was
    // put there.
    QVERIFY(::lstat(path.constData(), &st) == 0);
    if (kind.startsWith(u"fifo"))
        QVERIFY(S_ISFIFO(st.st_mode));
    else if (kind == u"zero")
        QCOMPARE(QFileInfo(iniPath()).symLinkTarget(), QStringLiteral("/dev/zero"));
    else if (kind == u"huge")
        QVERIFY(S_ISREG(st.st_mode) && st.st_size == PosixFile::DefaultMaxSize + 1);
    else
        QVERIFY(S_ISDIR(st.st_mode) && QDir(iniPath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // QDir::System is needed here, because without it a FIFO is left out of the listing.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"test.ini"});
    // The writer may still be waiting for a reader and would not end by itself, so it is stopped
    // before the folder goes away.
    if (writer.state() != QProcess::NotRunning) {
        writer.kill();
        QVERIFY(writer.waitForFinished());
    }
}

// In a writable folder a rename can replace even a read-only file, so the first cause needs a
// check of the file's own permissions. In the second, the new file cannot be created; in the
// third, it cannot be filled.
void TestPrivateProfile::refusedWrite_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only file") << QStringLiteral("file");
    QTest::newRow("read-only folder") << QStringLiteral("folder");
    QTest::newRow("disk full (file size limit)") << QStringLiteral("full");
}

// The write runs in a helper process: as root the kernel ignores missing write permissions, so
// the helper then runs as "nobody"; a file size limit stands in for a full disk. The old file
// stays byte for byte, with its mode, and no temporary file is left.
void TestPrivateProfile::refusedWrite()
{
    QFETCH(QString, cause);
    constexpr uid_t Nobody = 65534;
    const bool root = ::geteuid() == 0;
    const QString helper = copyHelper(m_dir->path());
    QVERIFY(!helper.isEmpty());
    // The file gets a folder of its own, so that the helper's copy does not show in the listing
    // and the folder can lose its write permission without affecting the helper.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("data")));
    const QString folder = m_dir->filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/test.ini");
    QByteArray before = "[s]\r\nk=old\r\n";
    // Makes the file 4802 bytes long. The rewritten file has the same length, far more than the
    // limit of 512 bytes, so its writing must fail partway.
    for (int i = 0; i < 100; ++i)
        before += "pad" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\r\n";
    QVERIFY(putFile(path, before));
    const mode_t fileMode = cause == u"file" ? 0444 : 0644;
    QVERIFY(::chmod(QFile::encodeName(path).constData(), fileMode) == 0);
    if (root) {
        // The temporary folder itself is open to its owner only; if it were not handed over as
        // well, "nobody" could not even reach the helper or the file.
        for (const QString &p : {m_dir->path(), folder, path})
            QVERIFY(::chown(QFile::encodeName(p).constData(), Nobody, Nobody) == 0);
    }
    if (cause == u"folder")
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);

    QProcess writer;
    const bool sizeLimit = cause == u"full";
    // Runs in the child after the fork and before the helper starts, so it makes plain system
    // calls only. The ignored signal, the limit and the user all carry over to the helper. Exit
    // code 3 tells a failed preparation from the 1 expected for a refused write.
    writer.setChildProcessModifier([root, sizeLimit] {
        if (sizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN); // a failing write() instead of death
            // Soft and hard limit in bytes; with the hard one lowered too, the helper cannot raise
            // it again without privileges.
            const struct rlimit limit = {512, 512};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
        }
        // The group comes first: after setuid the process would no longer have the right to change
        // it.
        if (root && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(3);
    });
    writer.start(helper, {"write", path, "s", "k", "new"});
    QVERIFY(writer.waitForFinished(30000));
    // A normal exit shows that the helper was not killed by a signal, in particular not by the one
    // for the file size limit.
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 1);
    QCOMPARE(fileBytes(path), before);
    // Shows that a write given up halfway also removed its unfinished new file.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"test.ini"});
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
    QCOMPARE(st.st_mode & 07777, fileMode);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0); // so that the folder can be removed
}

void TestPrivateProfile::replacesAtomically()
{
    QVERIFY(putFile(iniPath(), "[s]\nk=1\n"));
    // The open descriptor holds on to the old file even after its name has been given to another.
    // Had the write gone into the same file, readAll() below would return the new value.
    QFile keep(iniPath());
    QVERIFY(keep.open(QIODevice::ReadOnly)); // a reader that opened the old file

    const QByteArray file = QFile::encodeName(iniPath());
    QVERIFY(WritePrivateProfileStringA("s", "k", "2", file.constData(), utf8()));

    // The old file was replaced, not rewritten: the open reader still sees it whole.
    QCOMPARE(keep.readAll(), QByteArray("[s]\nk=1\n"));
    QCOMPARE(fileBytes(iniPath()), QByteArray("[s]\nk=2\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"test.ini"});
}

// As a write puts a new file in place of the old one, the mode has to be copied over. 0640 is
// chosen by neither a default of 0644 nor one of 0600, so a forgotten copy would be noticed.
void TestPrivateProfile::keepsPermissions()
{
    QVERIFY(putFile(iniPath(), "[s]\nk=1\n"));
    const QByteArray file = QFile::encodeName(iniPath());
    QVERIFY(::chmod(file.constData(), 0640) == 0);
    QVERIFY(WritePrivateProfileStringA("s", "k", "2", file.constData(), utf8()));
    struct stat st;
    QVERIFY(::stat(file.constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

// Replacing the file at the given path would turn the link into a regular file and leave the
// target outdated. The write must therefore find the target first and replace that.
void TestPrivateProfile::symlinkStaysSymlink()
{
    QVERIFY(QDir(m_dir->path()).mkdir("real"));
    const QString target = m_dir->filePath("real/target.ini");
    QVERIFY(putFile(target, "[s]\nk=1\n"));
    QVERIFY(QFile::link("real/target.ini", iniPath())); // relative, as people make them

    const QByteArray file = QFile::encodeName(iniPath());
    QVERIFY(WritePrivateProfileStringA("s", "k", "2", file.constData(), utf8()));
    QVERIFY(QFileInfo(iniPath()).isSymLink());
    QCOMPARE(QFileInfo(iniPath()).symLinkTarget(), target);
    QCOMPARE(fileBytes(target), QByteArray("[s]\nk=2\n"));
    // Looks in the target's folder, where no second file may remain beside the target.
    QCOMPARE(QDir(m_dir->filePath("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"target.ini"});
}

// Each replacement gives the path a new inode, so an equal inode number shows that the file was
// left in place and not written again with the same bytes.
void TestPrivateProfile::unchangedFileIsNotRewritten()
{
    QVERIFY(putFile(iniPath(), "[s]\nk=1\n"));
    const QByteArray file = QFile::encodeName(iniPath());
    struct stat before, after;
    QVERIFY(::stat(file.constData(), &before) == 0);
    // Both deletions find nothing, one a key and the other a section, and still report success.
    QVERIFY(WritePrivateProfileStringA("s", "absent", nullptr, file.constData(), utf8()));
    QVERIFY(WritePrivateProfileStringA("absent", nullptr, "", file.constData(), utf8()));
    QVERIFY(::stat(file.constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
}

void TestPrivateProfile::readsEveryTime()
{
    QVERIFY(putFile(iniPath(), "[s]\nk=1\n"));
    QCOMPARE(readProfile("s", "k", "", 8, iniPath(), utf8()).buffer.left(2), QByteArray("1\0", 2));
    QVERIFY(putFile(iniPath(), "[s]\nk=2\n")); // same size, same second: a cache keyed on either would miss it
    QCOMPARE(readProfile("s", "k", "", 8, iniPath(), utf8()).buffer.left(2), QByteArray("2\0", 2));
    // With the file gone the default, here empty, must come back and not the value read a moment
    // ago.
    QVERIFY(QFile::remove(iniPath()));
    QCOMPARE(readProfile("s", "k", "", 8, iniPath(), utf8()).buffer.left(1), QByteArray("\0", 1));
}

// Creates a QCoreApplication, which copyHelper() needs for the program's folder, and requires no
// display.
QTEST_GUILESS_MAIN(TestPrivateProfile)
#include "tst_privateprofile.moc"
