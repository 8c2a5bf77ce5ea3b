// SPDX-License-Identifier: GPL-3.0-or-later
// Button pictures named in config.ini, read from files that are no pictures or no files.
#include "core/platformerror.h"
#include "gui/pictureloader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kv;

class TestPictureLoader : public QObject
{
    Q_OBJECT
private slots:
    void load_data();
    void load();
};

void TestPictureLoader::load_data()
{
    // Selects what load() puts at the path. The file name is the same for every kind, so the
    // outcome cannot depend on it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loads");
    QTest::newRow("BMP") << "bmp" << true;
    // The content decides the format, not the ending of the name.
    QTest::newRow("PNG under a .bmp name") << "png-as-bmp" << true;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("link to /dev/zero") << "zero" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("1 GiB that starts like a BMP") << "huge" << false;
    QTest::newRow("garbage") << "garbage" << false;
}

void TestPictureLoader::load()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b1.bmp"));
    QImage picture(99, 69, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QFile file(path);
    if (kind == QLatin1String("bmp")) {
        QVERIFY(picture.save(path, "BMP"));
    } else if (kind == QLatin1String("png-as-bmp")) {
        QVERIFY(picture.save(path, "PNG"));
    } else if (kind == QLatin1String("fifo")) {
        // An ordinary open for reading would wait here for a writer that never comes, so a loader
        // that tried it would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        // Reading this to the end would never finish, as the device has no end.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("huge")) {
        QVERIFY(picture.save(path, "BMP"));
        // The start is still a valid BMP, so the loader has to refuse the file for its size of
        // 1,073,741,824 bytes and not for its header.
        QVERIFY(file.resize(qint64(1) << 30)); // sparse: nothing on the disk
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A regular file of modest size, so the refusal has to come from its content.
        QVERIFY(file.write(QByteArray(5000, '\x5a')) == 5000);
        file.close();
    }

    QFETCH(bool, loads);
    PictureLoader loader;
    if (loads) {
        const Picture loaded = loader.load(path);
        QCOMPARE(loaded.value<QImage>().size(), picture.size());
    } else {
        QVERIFY_THROWS_EXCEPTION(PlatformError, loader.load(path));
    }
}

// Loading into a QImage needs no window system, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
