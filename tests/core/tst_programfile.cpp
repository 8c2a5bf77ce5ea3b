// SPDX-License-Identifier: GPL-3.0-or-later
// Which downloaded files are programs, decided on real files written here: by name and by
// content, each on its own, and safely for whatever sits at the path.
#include "core/programfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kv;

namespace {

// The path is fixed at compile time through KV_SOURCE_DIR, so the test needs the source tree at
// run time. A file that cannot be opened gives an empty array, which the data function catches by
// looking for the zip signature.
QByteArray demoSkin()
{
    QFile f(QStringLiteral(KV_SOURCE_DIR "/tools/demosite/site/www/softad/skins/velmoria_jade.wsz"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds 224 bytes: 8 of identification, 8 of padding, 8 of header fields and 200 zeros. The
// lengths are passed explicitly because the literals hold zero bytes, at which a plain conversion
// from a C string would stop.
QByteArray elfProgram()
{
    // The start of a 64-bit little-endian position-independent program.
    QByteArray b("\x7f" "ELF\x02\x01\x01\x00", 8);
    // Fills the identification up to 16 bytes, so that the object type that follows lands at
    // offset 16, where the ELF header has it.
    b += QByteArray(8, '\0');
    b += QByteArray("\x03\x00\x3e\x00\x01\x00\x00\x00", 8); // ET_DYN, x86-64
    return b + QByteArray(200, '\0');
}

// Lays out the two headers so that the pointer in the first really leads to the second: a reader
// that follows it finds the PE signature.
QByteArray windowsProgram()
{
    QByteArray b("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00", 16);
    // 16 + 44 = 60, or 0x3c, the offset at which a DOS header keeps the position of the PE header.
    b += QByteArray(44, '\0');
    b += QByteArray("\x80\x00\x00\x00", 4); // where the PE header starts
    // The position just written is 0x80 = 128. 60 bytes, the 4 of the pointer and these 64 make
    // 128, so the signature comes exactly there. Changing one length means changing the others.
    b += QByteArray(64, '\0');
    b += QByteArray("PE\x00\x00", 4);
    return b + QByteArray(100, '\0');
}

const QByteArray shellScript = "#!/bin/sh\ntouch \"$HOME/ran\"\n";
const QByteArray pythonScript = "#!/usr/bin/env python3\nimport os\nos.system('id')\n";
const QByteArray desktopEntry = "[Desktop Entry]\nType=Application\nName=Skin viewer\nExec=sh -c 'touch ran'\n";
// The group header is not on the first line here: a comment and a blank line come before it, so
// comparing only the first bytes would miss it.
const QByteArray commentedDesktopEntry = "# made by hand\n\n[Desktop Entry]\nType=Application\nExec=xterm\n";
const QByteArray flatpakRef = "[Flatpak Ref]\nName=org.example.Player\nUrl=https://example.org/repo/\n";
// An ar archive with one member. The size field says 4, which matches the four bytes of "2.0\n"
// after the 60-byte member header.
const QByteArray debianPackage = QByteArray("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n");
// 10 + 86 = 96 bytes, the size of the lead that opens an RPM file.
const QByteArray rpmPackage = QByteArray("\xed\xab\xee\xdb\x03\x00\x00\x00\x00\x01", 10) + QByteArray(86, '\0');
const QByteArray pngPicture = QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16) + QByteArray(40, '\0');
// Only the header is lifelike: it announces 0xc0036 = 786486 bytes, while the array holds 14 + 60
// = 74.
const QByteArray bmpPicture = QByteArray("BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14) + QByteArray(60, '\0');
// Text outside ASCII, so that bytes above 0x7f alone do not make a file count as a program.
const QByteArray readme = QStringLiteral("这是 Velmoria 皮肤的说明。\n把皮肤放进播放器的皮肤文件夹即可。\n").toUtf8();
// The "#!" stands in the middle of the page. It marks a script only at the very start of a file,
// so this must not count.
const QByteArray page = "<!DOCTYPE html>\n<html><head><title>x</title></head><body>#!/bin/sh</body></html>\n";

} // namespace

class TestProgramFile : public QObject
{
    Q_OBJECT
private slots:
    void decidesByNameAndContent_data();
    void decidesByNameAndContent();
    void whatIsNotAFile_data();
    void whatIsNotAFile();
};

// The rows come in four groups: name and content agree on a program, only the content tells, only
// the name tells, and neither does. The same byte arrays return under different names, so a
// failing row shows which of the two checks broke.
void TestProgramFile::decidesByNameAndContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("program");

    const QByteArray skin = demoSkin();
    // A missing or unreadable demo skin would be an empty array and turn the skin rows into
    // further empty files. Checking the zip signature first stops that.
    QVERIFY(skin.startsWith("PK\x03\x04"));

    // Programs and launchers, named as what they are.
    QTest::newRow("shell script") << "install-skin.sh" << shellScript << true;
    QTest::newRow("desktop entry") << "skin-viewer.desktop" << desktopEntry << true;
    QTest::newRow("Windows program") << "setup.exe" << windowsProgram() << true;
    // The suffix has to match whatever its case.
    QTest::newRow("Windows program, upper case") << "SETUP.EXE" << windowsProgram() << true;
    // No suffix to go by: the ELF header alone has to decide.
    QTest::newRow("Linux program") << "player" << elfProgram() << true;
    QTest::newRow("AppImage") << "Player-x86_64.AppImage" << elfProgram() << true;
    QTest::newRow("Windows installer") << "skins.msi" << QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + QByteArray(504, '\0') << true;
    // The very bytes of the "skin" row below, where the answer is false. Both are zip archives, so
    // only the suffix can tell them apart.
    QTest::newRow("Java archive") << "skinmaker.jar" << skin << true;
    QTest::newRow("Debian package") << "player.deb" << debianPackage << true;
    QTest::newRow("RPM package") << "player.rpm" << rpmPackage << true;
    QTest::newRow("Snap package") << "player.snap" << QByteArray("hsqs") + QByteArray(92, '\0') << true;
    QTest::newRow("Flatpak reference") << "player.flatpakref" << flatpakRef << true;
    QTest::newRow("Python script") << "tool.py" << pythonScript << true;
    QTest::newRow("batch file") << "start.bat" << QByteArray("@echo off\r\nstart player.exe\r\n") << true;
    // The content is enough for a yes here, whatever is made of the trailing tilde.
    QTest::newRow("backup of a script") << "run.sh~" << shellScript << true;
    // The name says harmless, the content says otherwise.
    QTest::newRow("script named .txt") << "readme.txt" << shellScript << true;
    QTest::newRow("Python script named .txt") << "notes.txt" << pythonScript << true;
    // The name is the one the real skin has further down, so nothing but the content can turn the
    // answer.
    QTest::newRow("desktop entry named .wsz") << "velmoria_jade.wsz" << desktopEntry << true;
    QTest::newRow("desktop entry after comments, named .txt") << "skins.txt" << commentedDesktopEntry << true;
    QTest::newRow("Windows program named .wsz") << "velmoria_jade.wsz" << windowsProgram() << true;
    QTest::newRow("Linux program named .png") << "preview.png" << elfProgram() << true;
    QTest::newRow("Debian package without a name") << "download" << debianPackage << true;
    QTest::newRow("RPM package named .dat") << "skins.dat" << rpmPackage << true;
    QTest::newRow("Flatpak reference named .txt") << "link.txt" << flatpakRef << true;
    // The content says harmless, the name says otherwise.
    QTest::newRow("picture named .exe") << "preview.exe" << pngPicture << true;
    QTest::newRow("text named .desktop") << "notes.desktop" << readme << true;
    // What a skin community serves.
    QTest::newRow("skin") << "velmoria_jade.wsz" << skin << false;
    QTest::newRow("skin pack") << "velmoria_pack.zip" << skin << false;
    QTest::newRow("PNG picture") << "main.png" << pngPicture << false;
    QTest::newRow("BMP picture") << "main.bmp" << bmpPicture << false;
    QTest::newRow("Chinese read-me") << "说明.txt" << readme << false;
    QTest::newRow("web page mentioning a script") << "index.htm" << page << false;
    // An empty file that can be read is harmless, unlike a path that cannot be read, which
    // whatIsNotAFile() expects to count as a program.
    QTest::newRow("empty file") << "empty.txt" << QByteArray() << false;
    QTest::newRow("name without a suffix") << "README" << readme << false;
}

void TestProgramFile::decidesByNameAndContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, program);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Compares the byte count, so a short write shows up here and not as a puzzling answer from
    // isProgram().
    QCOMPARE(file.write(content), content.size());
    // QFile buffers its writes. Without closing, isProgram() could open a file that is still
    // empty.
    file.close();
    // As a browser saves it: never marked executable.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    QCOMPARE(ProgramFile::isProgram(path), program);
}

void TestProgramFile::whatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("unreadable") << "unreadable";
}

// Each kind must be answered with true: what cannot be examined is treated as a program. "missing"
// has no branch below, because leaving the path uncreated is its whole setup.
void TestProgramFile::whatIsNotAFile()
{
    QFETCH(QString, kind);

    // Named as harmless as can be: only that it cannot be read as a file decides.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmoria_jade.wsz"));
    if (kind == QLatin1String("fifo")) {
        // Mode 0600 lets the owner read and write, so it is the kind of the file and not its
        // permissions that is tested.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("unreadable")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(demoSkin());
        file.close();
        // Write permission only, so that opening for reading fails for an ordinary user.
        QVERIFY(file.setPermissions(QFile::WriteOwner));
        // Tries the open itself, as root is not held back by the mode. There the file would simply
        // be a readable skin, and the expectation below would not apply.
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files whatever their mode (root)");
    }
    // A FIFO without a writer would hang an ordinary open; this returns.
    QVERIFY(ProgramFile::isProgram(path));
}

QTEST_APPLESS_MAIN(TestProgramFile)
#include "tst_programfile.moc"
