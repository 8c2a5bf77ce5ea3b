// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's own settings file: what is read from it, and when a zoom is written back.
#include "core/panelsettings.h"
#include "realstates.h"
#include "scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

class TestPanelSettings : public QObject
{
    Q_OBJECT
private slots:
    void storedZoom_data();
    void storedZoom();
    void iniText_data();
    void iniText();
    void damagedFile_data();
    void damagedFile();
    void zoomWrittenBack_data();
    void zoomWrittenBack();
    void fileReplacedAfterReadIsLeftAlone();
    void fullDiskKeepsTheFileWhole_data();
    void fullDiskKeepsTheFileWhole();
    void rootOnAUsersHome_data();
    void rootOnAUsersHome();
};

void TestPanelSettings::storedZoom_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("zoom");
    QTest::newRow("a zoom step") << QByteArray("1.5") << 1.5;
    QTest::newRow("between steps") << QByteArray("1.3") << 1.3;
    QTest::newRow("lowest") << QByteArray("0.25") << 0.25;
    QTest::newRow("highest") << QByteArray("5") << 5.0;
    QTest::newRow("blanks around") << QByteArray("  2 ") << 2.0;
    QTest::newRow("nan") << QByteArray("nan") << 1.0;
    QTest::newRow("inf") << QByteArray("inf") << 1.0;
    QTest::newRow("-inf") << QByteArray("-inf") << 1.0;
    QTest::newRow("negative") << QByteArray("-5") << 1.0;
    QTest::newRow("zero") << QByteArray("0") << 1.0;
    QTest::newRow("just below the range") << QByteArray("0.2499") << 1.0;
    QTest::newRow("just above the range") << QByteArray("5.0001") << 1.0;
    QTest::newRow("1e308") << QByteArray("1e308") << 1.0;
    QTest::newRow("beyond double") << QByteArray("1e999") << 1.0;
    QTest::newRow("empty") << QByteArray("") << 1.0;
    QTest::newRow("words") << QByteArray("big") << 1.0;
    QTest::newRow("number and more") << QByteArray("1.5x") << 1.0;
}

void TestPanelSettings::storedZoom()
{
    QFETCH(QByteArray, stored);
    QTEST(PanelSettings::checkedZoom(stored), "zoom");
}

void TestPanelSettings::iniText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ini");
    QTest::newRow("as QSettings writes it") << QByteArray("[browser]\nzoom=1.5\n") << true;
    QTest::newRow("CR LF, comments, blank lines") << QByteArray("; mine\r\n\r\n[browser]\r\n# x\r\nzoom = 2\r\n") << true;
    QTest::newRow("UTF-8 signature and Chinese") << QByteArray("\xEF\xBB\xBF[浏览器]\n缩放=1\n") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("a line that is neither") << QByteArray("[browser]\nzoom\n") << false;
    QTest::newRow("unclosed header") << QByteArray("[browser\nzoom=1\n") << false;
    QTest::newRow("NUL byte") << QByteArray("[browser]\nzoom=1\0\n", 19) << false;
    QTest::newRow("not UTF-8") << QByteArray("[browser]\nzoom=\xff\xfe\n") << false;
    QTest::newRow("control character") << QByteArray("[browser]\nzoom=1\x07\n") << false;
}

void TestPanelSettings::iniText()
{
    QFETCH(QByteArray, bytes);
    QTEST(PanelSettings::isIniText(bytes), "ini");
}

namespace {

enum class Fixture { Missing, Ini, Fifo, Folder, DeviceLink, Huge, Garbage, Unreadable };

// Makes what the row asks for at path; returns false when this system cannot make it.
bool make(Fixture fixture, const QString &path, const QByteArray &ini)
{
    const QByteArray name = QFile::encodeName(path);
    QFile file(path);
    switch (fixture) {
    case Fixture::Missing:
        return true;
    case Fixture::Ini:
        return file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size();
    case Fixture::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Fixture::Folder:
        return QDir().mkdir(path);
    case Fixture::DeviceLink:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Fixture::Huge:
        // A sparse file: large to the reader, nothing on the disk.
        return file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size() && file.resize(qint64(1) << 30);
    case Fixture::Garbage: {
        QByteArray bytes(4096, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 256);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    case Fixture::Unreadable:
        // Root reads it all the same.
        return ::geteuid() != 0 && file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size()
            && ::chmod(name.constData(), 0200) == 0;
    }
    return false;
}

// What is at path, for comparing before and after: type, size and, for a small regular file,
// its bytes.
QByteArray snapshot(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "missing";
    QByteArray s = QByteArray::number(st.st_mode & S_IFMT) + ' ' + QByteArray::number(qint64(st.st_size)) + ' '
        + QByteArray::number(qint64(st.st_ino));
    if (S_ISREG(st.st_mode) && st.st_size < (1 << 20) && (st.st_mode & 0400)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s += ' ' + f.readAll().toHex();
    }
    return s;
}

} // namespace

void TestPanelSettings::damagedFile_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("kept");
    const QByteArray zoom2("[browser]\nzoom=2\n");
    QTest::newRow("missing: defaults, may be made") << Fixture::Missing << QByteArray() << 1.0 << true;
    QTest::newRow("a zoom kept") << Fixture::Ini << zoom2 << 2.0 << true;
    QTest::newRow("zoom=nan") << Fixture::Ini << QByteArray("[browser]\nzoom=nan\n") << 1.0 << true;
    QTest::newRow("zoom=inf") << Fixture::Ini << QByteArray("[browser]\nzoom=inf\n") << 1.0 << true;
    QTest::newRow("zoom=-5") << Fixture::Ini << QByteArray("[browser]\nzoom=-5\n") << 1.0 << true;
    QTest::newRow("zoom=1e308") << Fixture::Ini << QByteArray("[browser]\nzoom=1e308\n") << 1.0 << true;
    QTest::newRow("zoom in another section") << Fixture::Ini << QByteArray("[view]\nzoom=2\n") << 1.0 << true;
    QTest::newRow("FIFO") << Fixture::Fifo << QByteArray() << 1.0 << false;
    QTest::newRow("folder") << Fixture::Folder << QByteArray() << 1.0 << false;
    QTest::newRow("link to /dev/zero") << Fixture::DeviceLink << QByteArray() << 1.0 << false;
    QTest::newRow("1 GiB beginning with a zoom") << Fixture::Huge << zoom2 << 1.0 << false;
    QTest::newRow("garbage") << Fixture::Garbage << QByteArray() << 1.0 << false;
    QTest::newRow("unreadable") << Fixture::Unreadable << zoom2 << 1.0 << false;
}

void TestPanelSettings::damagedFile()
{
    QFETCH(Fixture, fixture);
    QFETCH(QByteArray, ini);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("panel.conf"));
    if (!make(fixture, path, ini))
        QSKIP("this system cannot make the fixture (unreadable files as root)");
    const QByteArray before = snapshot(path);

    PanelSettings settings(path);
    QTEST(settings.load(), "kept");
    QTEST(settings.zoom(), "zoom");
    // Zooming later writes only into what could be kept; anything else stays as it was.
    QFETCH(bool, kept);
    QCOMPARE(settings.setZoom(1.5), kept);
    QCOMPARE(settings.zoom(), 1.5);
    if (kept) {
        PanelSettings again(path);
        QVERIFY(again.load());
        QCOMPARE(again.zoom(), 1.5);
    } else {
        QCOMPARE(snapshot(path), before);
    }
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{QStringLiteral("panel.conf")}); // and no temporary file beside it
}

void TestPanelSettings::zoomWrittenBack_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("value replaced, rest kept") << QByteArray("; mine\n[other]\na=1\n[browser]\nzoom=2\nb=x\n") << 0.5
                                               << QByteArray("; mine\n[other]\na=1\n[browser]\nzoom=0.5\nb=x\n");
    QTest::newRow("section added") << QByteArray("[other]\r\na=1\r\n") << 1.25
                                   << QByteArray("[other]\r\na=1\r\n[browser]\r\nzoom=1.25\r\n");
    QTest::newRow("a value out of range is stored as 100 %") << QByteArray("[browser]\nzoom=2\n") << 7.0
                                                              << QByteArray("[browser]\nzoom=1\n");
}

void TestPanelSettings::zoomWrittenBack()
{
    QFETCH(QByteArray, before);
    QFETCH(double, zoom);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("panel.conf"));
    QVERIFY(make(Fixture::Ini, path, before));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    PanelSettings settings(path);
    QVERIFY(settings.load());
    QVERIFY(settings.setZoom(zoom));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QTEST(file.readAll(), "after");
    QCOMPARE(file.permissions() & QFile::ReadOther, QFile::Permissions());
}

void TestPanelSettings::fileReplacedAfterReadIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("panel.conf"));
    QVERIFY(make(Fixture::Ini, path, "[browser]\nzoom=2\n"));
    PanelSettings settings(path);
    QVERIFY(settings.load());
    QVERIFY(QFile::remove(path));
    QVERIFY(make(Fixture::Fifo, path, {}));
    QVERIFY(!settings.setZoom(1.5));
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

void TestPanelSettings::fullDiskKeepsTheFileWhole_data()
{
    QTest::addColumn<qint64>("free");
    for (qint64 free = 0; free <= 20 * 1024; free += 4096)
        QTest::newRow(qPrintable(QStringLiteral("%1 KiB free").arg(free / 1024))) << free;
}

void TestPanelSettings::fullDiskKeepsTheFileWhole()
{
    QFETCH(qint64, free);
    const QByteArray before = QByteArray("; the user's notes\n").repeated(400) + "[browser]\nzoom=2\n";
    // What the whole edit gives, made on an ordinary disk.
    QTemporaryDir roomy;
    const QString reference = roomy.filePath(QStringLiteral("panel.conf"));
    QVERIFY(make(Fixture::Ini, reference, before));
    PanelSettings expected(reference);
    QVERIFY(expected.load() && expected.setZoom(0.5));
    const QByteArray after = realstates::contents(reference);

    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    const QString problem = realstates::mountSmallDisk(disk, 128 * 1024);
    if (!problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no small file system can be mounted here (%1); tst_homewrite's failing calls force the full disk instead").arg(problem)));
    const auto unmount = qScopeGuard([&] { realstates::unmount(disk); });
    const QString path = disk + QStringLiteral("/panel.conf");
    QVERIFY(make(Fixture::Ini, path, before));
    QVERIFY(realstates::fillLeaving(disk, free));
    PanelSettings settings(path);
    QVERIFY(settings.load());
    const bool written = settings.setZoom(0.5);
    QCOMPARE(realstates::contents(path), written ? after : before);
    if (free == 0)
        QVERIFY(!written);
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("filler"), QStringLiteral("panel.conf")}));
}

void TestPanelSettings::rootOnAUsersHome_data()
{
    QTest::addColumn<QString>("link"); // where panel.conf points, "" for a plain new file
    QTest::addColumn<bool>("written");
    QTest::newRow("new file and folders") << QString() << true;
    QTest::newRow("linked out of the home") << QStringLiteral("@etc/kvvelmoria.conf") << false;
    QTest::newRow("dangling link") << QStringLiteral("@etc/cron.d/kvvelmoria") << false;
}

void TestPanelSettings::rootOnAUsersHome()
{
    QFETCH(QString, link);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString home = dir.filePath(QStringLiteral("li"));
    const QString etc = dir.filePath(QStringLiteral("etc"));
    realstates::SecondUser user(home);
    if (!user.isValid())
        QSKIP(qPrintable(user.problem()));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(etc + QStringLiteral("/cron.d")));
    QVERIFY(::chown(QFile::encodeName(home).constData(), user.uid(), user.gid()) == 0);
    // The system's own settings, an INI text like the panel's.
    QVERIFY(realstates::writeFile(etc + QStringLiteral("/kvvelmoria.conf"), "[browser]\nzoom=2\n"));
    const QString path = home + QStringLiteral("/.config/kvvelmoria/panel.conf");
    if (!link.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::link(QString(link).replace(QStringLiteral("@etc"), etc), path));
    }
    const ScopedEnvironmentVariable homeVariable("HOME", QFile::encodeName(home));
    PanelSettings settings(path);
    QVERIFY(settings.load());
    QCOMPARE(settings.setZoom(1.5), written);
    QCOMPARE(realstates::contents(etc + QStringLiteral("/kvvelmoria.conf")), QByteArray("[browser]\nzoom=2\n"));
    QCOMPARE(QDir(etc + QStringLiteral("/cron.d")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    if (!written)
        return;
    QCOMPARE(realstates::contents(path), QByteArray("[browser]\r\nzoom=1.5\r\n"));
    for (const QString &made : {home + QStringLiteral("/.config"), home + QStringLiteral("/.config/kvvelmoria"), path}) {
        const auto st = realstates::statOf(made);
        QVERIFY(st);
        QVERIFY2(st->st_uid == user.uid() && st->st_gid == user.gid(), qPrintable(made));
    }
}

REALSTATES_TEST_MAIN(TestPanelSettings)
#include "tst_panelsettings.moc"
