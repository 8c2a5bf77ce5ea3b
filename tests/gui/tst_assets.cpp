// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/cursorfile.h"

#include <QCursor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

namespace {

const QString AssetsDir = QStringLiteral(KV_ASSETS_DIR);

QString asset(const QString &name)
{
    return AssetsDir + QLatin1Char('/') + name;
}

QByteArray readAsset(const QString &name)
{
    QFile file(asset(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

quint16 word(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 dword(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

void putWord(QByteArray &b, qsizetype at, quint16 value)
{
    qToLittleEndian(value, b.data() + at);
}

void putDword(QByteArray &b, qsizetype at, quint32 value)
{
    qToLittleEndian(value, b.data() + at);
}

struct IconEntry
{
    int width;
    int height;
    int colourCount;
    int bitCount;
    quint32 size;
    quint32 offset;
};

QList<IconEntry> iconDirectory(const QByteArray &ico)
{
    QList<IconEntry> entries;
    const int count = word(ico, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        entries.append({quint8(ico[at]), quint8(ico[at + 1]), quint8(ico[at + 2]), word(ico, at + 6),
                        dword(ico, at + 8), dword(ico, at + 12)});
    }
    return entries;
}

// True where the image's AND mask marks the pixel transparent.
bool maskBit(const QByteArray &ico, const IconEntry &e, int x, int y)
{
    const qsizetype palette = qsizetype(1) << e.bitCount;
    const qsizetype xorStride = ((e.width * e.bitCount + 31) / 32) * 4;
    const qsizetype andStride = ((e.width + 31) / 32) * 4;
    const qsizetype andStart = e.offset + 40 + palette * 4 + xorStride * e.height;
    const qsizetype row = andStart + andStride * (e.height - 1 - y);
    return (quint8(ico[row + x / 8]) & (0x80 >> (x % 8))) != 0;
}

// Hot spots as text, so a failed comparison prints both sides.
QString describe(const std::optional<QPoint> &hotSpot)
{
    return hotSpot ? QStringLiteral("(%1, %2)").arg(hotSpot->x()).arg(hotSpot->y()) : QStringLiteral("rejected");
}

QByteArray minimalCursor(quint8 width, quint8 height, quint16 hotX, quint16 hotY)
{
    QByteArray b(6 + 16 + 8, '\0');
    putWord(b, 2, 2);
    putWord(b, 4, 1);
    b[6] = char(width);
    b[7] = char(height);
    putWord(b, 10, hotX);
    putWord(b, 12, hotY);
    putDword(b, 14, 8);
    putDword(b, 18, 22);
    return b;
}

} // namespace

class TestAssets : public QObject
{
    Q_OBJECT

private slots:
    void iconHoldsSixPaletteImages();
    void iconImagesLoadWithTheirMasks_data();
    void iconImagesLoadWithTheirMasks();
    void buttonPictures_data();
    void buttonPictures();
    void handCursorHotSpot();
    void loadCursorFileFallsBackToPointingHand_data();
    void loadCursorFileFallsBackToPointingHand();
    void readCursorHotSpot_data();
    void readCursorHotSpot();
    void desktopIcons_data();
    void desktopIcons();
};

void TestAssets::iconHoldsSixPaletteImages()
{
    const QByteArray ico = readAsset(QStringLiteral("kvvelmoria.ico"));
    QVERIFY(ico.size() > 6);
    QCOMPARE(word(ico, 0), quint16(0));
    QCOMPARE(word(ico, 2), quint16(1));
    QCOMPARE(word(ico, 4), quint16(6));
    QVERIFY(ico.size() >= 6 + 6 * 16);

    QSet<QPair<int, int>> seen;
    for (const IconEntry &e : iconDirectory(ico)) {
        QVERIFY(e.width == 16 || e.width == 32);
        QCOMPARE(e.height, e.width);
        QVERIFY(e.bitCount == 1 || e.bitCount == 4 || e.bitCount == 8);
        QCOMPARE(e.colourCount, e.bitCount == 8 ? 0 : 1 << e.bitCount);
        QVERIFY(quint64(e.offset) + e.size <= quint64(ico.size()));
        seen.insert({e.width, e.bitCount});

        // The image's own header must agree with its directory entry.
        QCOMPARE(dword(ico, e.offset), quint32(40));
        QCOMPARE(qint32(dword(ico, e.offset + 4)), e.width);
        QCOMPARE(qint32(dword(ico, e.offset + 8)), 2 * e.height);
        QCOMPARE(word(ico, e.offset + 14), quint16(e.bitCount));
        QCOMPARE(dword(ico, e.offset + 16), quint32(0));
        const quint32 palette = 4u << e.bitCount;
        const quint32 xorBytes = ((e.width * e.bitCount + 31) / 32) * 4 * e.height;
        const quint32 andBytes = ((e.width + 31) / 32) * 4 * e.height;
        QCOMPARE(e.size, 40 + palette + xorBytes + andBytes);
    }
    QCOMPARE(seen.size(), 6);
}

void TestAssets::iconImagesLoadWithTheirMasks_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < 6; ++i)
        QTest::addRow("image %d", i) << i;
}

void TestAssets::iconImagesLoadWithTheirMasks()
{
    QFETCH(int, index);
    const QByteArray ico = readAsset(QStringLiteral("kvvelmoria.ico"));
    const QList<IconEntry> entries = iconDirectory(ico);
    QCOMPARE(entries.size(), 6);
    const IconEntry e = entries[index];

    QImageReader reader(asset(QStringLiteral("kvvelmoria.ico")), "ico");
    QCOMPARE(reader.imageCount(), 6);
    QVERIFY(reader.jumpToImage(index));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(e.width, e.height));

    // The emblem's corners are rounded off, and the shown alpha follows the mask.
    const int last = e.width - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
        QVERIFY(maskBit(ico, e, corner.x(), corner.y()));
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    }
    int opaque = 0;
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            const bool transparent = maskBit(ico, e, x, y);
            QCOMPARE(qAlpha(image.pixel(x, y)), transparent ? 0 : 255);
            opaque += transparent ? 0 : 1;
        }
    }
    QVERIFY(opaque > e.width * e.height / 2);
}

void TestAssets::buttonPictures_data()
{
    QTest::addColumn<int>("element");
    for (int element : {1, 2, 3, 4, 5, 6, 10})
        QTest::addRow("imglink%d", element) << element;
}

void TestAssets::buttonPictures()
{
    QFETCH(int, element);
    const QString name = QStringLiteral("buttons/imglink%1.bmp").arg(element);
    const QByteArray bmp = readAsset(name);
    QVERIFY(bmp.size() >= 54);
    QVERIFY(bmp.startsWith("BM"));
    QCOMPARE(dword(bmp, 2), quint32(bmp.size()));
    const quint32 pixels = dword(bmp, 10);
    QCOMPARE(dword(bmp, 14), quint32(40));
    QCOMPARE(qint32(dword(bmp, 18)), 102);
    QCOMPARE(qint32(dword(bmp, 22)), 87);
    QCOMPARE(word(bmp, 26), quint16(1));
    QCOMPARE(word(bmp, 28), quint16(24));
    QCOMPARE(dword(bmp, 30), quint32(0)); // BI_RGB
    const quint32 stride = ((102 * 24 + 31) / 32) * 4;
    QVERIFY(quint64(pixels) + stride * 87 <= quint64(bmp.size()));

    const QImage image(asset(name));
    QCOMPARE(image.size(), QSize(102, 87));
    QVERIFY(!image.hasAlphaChannel());
}

void TestAssets::handCursorHotSpot()
{
    const QByteArray cur = readAsset(QStringLiteral("hand.cur"));
    QCOMPARE(describe(::readCursorHotSpot(cur)), QStringLiteral("(12, 1)"));
    QCOMPARE(quint8(cur[6]), quint8(32));
    QCOMPARE(quint8(cur[7]), quint8(32));
    QCOMPARE(quint8(cur[8]), quint8(16));
    QCOMPARE(word(cur, 6 + 16 + 14), quint16(4));

    const QCursor cursor = loadCursorFile(asset(QStringLiteral("hand.cur")));
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(picture.size(), QSize(32, 32));
    // The hot spot lies on the drawn fingertip, not on transparent ground.
    QCOMPARE(qAlpha(picture.pixel(12, 1)), 255);
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
}

void TestAssets::loadCursorFileFallsBackToPointingHand_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray cur = readAsset(QStringLiteral("hand.cur"));
    QTest::newRow("icon, not cursor") << readAsset(QStringLiteral("kvvelmoria.ico"));
    QTest::newRow("truncated cursor") << cur.left(cur.size() / 2);
    QTest::newRow("header only, no picture") << minimalCursor(32, 32, 12, 1);
    QTest::newRow("empty") << QByteArray();
}

void TestAssets::loadCursorFileFallsBackToPointingHand()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("bad.cur")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(loadCursorFile(file.fileName()).shape(), Qt::PointingHandCursor);
    QCOMPARE(loadCursorFile(dir.filePath(QStringLiteral("missing.cur"))).shape(), Qt::PointingHandCursor);
}

void TestAssets::readCursorHotSpot_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QByteArray cur = readAsset(QStringLiteral("hand.cur"));
    QVERIFY(cur.size() > 22);
    const auto changed = [&cur](auto edit) {
        QByteArray b = cur;
        edit(b);
        return b;
    };
    const QString none = QStringLiteral("rejected");

    QTest::newRow("hand cursor") << cur << QStringLiteral("(12, 1)");
    QTest::newRow("size byte 0 means 256") << minimalCursor(0, 0, 200, 255) << QStringLiteral("(200, 255)");
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("header cut short") << cur.left(5) << none;
    QTest::newRow("entry cut short") << cur.left(20) << none;
    QTest::newRow("image cut short") << cur.left(cur.size() - 1) << none;
    QTest::newRow("reserved not 0") << changed([](QByteArray &b) { putWord(b, 0, 1); }) << none;
    QTest::newRow("icon type") << changed([](QByteArray &b) { putWord(b, 2, 1); }) << none;
    QTest::newRow("unknown type") << changed([](QByteArray &b) { putWord(b, 2, 3); }) << none;
    QTest::newRow("no images") << changed([](QByteArray &b) { putWord(b, 4, 0); }) << none;
    QTest::newRow("count past the data") << changed([](QByteArray &b) { putWord(b, 4, 0xffff); }) << none;
    QTest::newRow("image inside the directory") << changed([](QByteArray &b) { putDword(b, 18, 6); }) << none;
    QTest::newRow("image offset past the end") << changed([](QByteArray &b) { putDword(b, 18, 0xfffffff0u); }) << none;
    QTest::newRow("image size past the end") << changed([](QByteArray &b) { putDword(b, 14, 0xffffffffu); }) << none;
    QTest::newRow("empty image") << changed([](QByteArray &b) { putDword(b, 14, 0); }) << none;
    QTest::newRow("hot spot right of the image") << changed([](QByteArray &b) { putWord(b, 10, 32); }) << none;
    QTest::newRow("hot spot below the image") << changed([](QByteArray &b) { putWord(b, 12, 32); }) << none;
}

void TestAssets::readCursorHotSpot()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(describe(::readCursorHotSpot(bytes)), expected);
}

void TestAssets::desktopIcons_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestAssets::desktopIcons()
{
    QFETCH(int, size);
    const QString name = QStringLiteral("icons/hicolor/%1x%1/apps/org.kelvore.Kvvelmoria.png").arg(size);
    QImageReader reader(asset(name));
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage png = reader.read().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(png.size(), QSize(size, size));
    QCOMPARE(qAlpha(png.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(png.pixel(size / 2, size / 2)), 255);
    if (size > 32)
        return;

    // The small sizes are the window icon's own 8-bit images.
    const QByteArray ico = readAsset(QStringLiteral("kvvelmoria.ico"));
    const QList<IconEntry> entries = iconDirectory(ico);
    const auto it = std::find_if(entries.cbegin(), entries.cend(),
                                 [size](const IconEntry &e) { return e.width == size && e.bitCount == 8; });
    QVERIFY(it != entries.cend());
    QImageReader icoReader(asset(QStringLiteral("kvvelmoria.ico")), "ico");
    QVERIFY(icoReader.jumpToImage(int(it - entries.cbegin())));
    const QImage fromIco = icoReader.read().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb a = png.pixel(x, y);
            const QRgb b = fromIco.pixel(x, y);
            QCOMPARE(qAlpha(a), qAlpha(b));
            if (qAlpha(a) != 0)
                QCOMPARE(a, b);
        }
    }
}

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
