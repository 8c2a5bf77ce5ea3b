// SPDX-License-Identifier: GPL-3.0-or-later
// Where a download is saved, by name, against real files in temporary folders: the names a
// server or page suggests, cleaned and numbered, and the download folder. No engine.
#include "browser/downloadnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestDownloadNames : public QObject
{
    Q_OBJECT
private slots:
    void proposedPath_data();
    void proposedPath();
    void defaultFolderIsNeverHome();
};

void TestDownloadNames::proposedPath_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free name") << QStringList() << "velmoria_jade.wsz" << "velmoria_jade.wsz";
    QTest::newRow("taken name") << QStringList{"velmoria_jade.wsz"} << "velmoria_jade.wsz" << "velmoria_jade (1).wsz";
    QTest::newRow("taken twice") << QStringList{"pack.zip", "pack (1).zip"} << "pack.zip" << "pack (2).zip";
    QTest::newRow("taken, no suffix") << QStringList{"README"} << "README" << "README (1)";
    QTest::newRow("taken, no suffix either") << QStringList{"skinrc"} << ".skinrc" << "skinrc (1)";
    QTest::newRow("taken, two dots") << QStringList{"a.b.wsz"} << "a.b.wsz" << "a.b (1).wsz";
    QTest::newRow("folders in the name") << QStringList() << "../../etc/passwd" << "passwd";
    QTest::newRow("no name") << QStringList() << "" << "download";
    QTest::newRow("dot dot") << QStringList() << ".." << "download";
    // Names a server or page suggests that would hide the file or reach outside the folder.
    QTest::newRow("hidden file") << QStringList() << ".xsessionrc" << "xsessionrc";
    QTest::newRow("Windows folders, hidden") << QStringList() << "..\\..\\.bashrc" << "bashrc";
    QTest::newRow("dots and blanks first") << QStringList() << " . .profile" << "profile";
    QTest::newRow("control characters") << QStringList() << QStringLiteral("skin\u0001\n\u202e.wsz") << "skin.wsz";
    QTest::newRow("only dots and blanks") << QStringList() << ". . ." << "download";
    QTest::newRow("too long, type kept") << QStringList() << QString(300, QLatin1Char('a')) + ".wsz"
                                         << QString(196, QLatin1Char('a')) + ".wsz";
    QTest::newRow("too long, Chinese") << QStringList() << QString(100, QChar(0x76AE)) + ".wsz"
                                       << QString(65, QChar(0x76AE)) + ".wsz";
}

void TestDownloadNames::proposedPath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, suggested);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    for (const QString &name : existing)
        QVERIFY(writeFile(dir.filePath(name), "x"));
    QCOMPARE(DownloadNames::proposedPath(dir.path(), suggested), dir.filePath(expected));
}

void TestDownloadNames::defaultFolderIsNeverHome()
{
    // The desktop's settings name the home folder itself as the download folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(QDir().mkpath(config));
    const QString userDirs = config + QStringLiteral("/user-dirs.dirs");
    QVERIFY(writeFile(userDirs, "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir::homePath());
    const QString folder = DownloadNames::defaultFolder();
    QFile::remove(userDirs);
    QCOMPARE(folder, QDir::homePath() + QStringLiteral("/Downloads"));
    QVERIFY(QFileInfo(folder).isDir());
}

int main(int argc, char *argv[])
{
    // The download folder of a home of this run, never the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOWNLOAD_DIR"})
        qunsetenv(var);
    QCoreApplication application(argc, argv);
    TestDownloadNames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadnames.moc"
