// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window is drawn from and what shows where a skin lacks a picture, the
// whole-factor scaling of the notice and the thumbnailer's fitting; no display. Where each
// part goes is compared with the real Audacious elsewhere (tests/thumbnailer).
#include "skinzip.h"
#include "skinpicture/skinpicture.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

// Lets noMainPictureNoWindow_data() hold whole skins in a table column, since Qt Test stores each
// cell by its meta type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kv::SkinPictures)

namespace {

// The four colours differ from one another and from the black of an uncovered window, so a single
// pixel tells which picture was drawn there.
const QColor MainColour(0x20, 0x40, 0x60);
const QColor TitleColour(0xc0, 0x10, 0x10);
const QColor VolumeColour(0x10, 0xc0, 0x10);
const QColor ButtonColour(0x10, 0x10, 0xc0);

// Gives the bytes of a picture file without touching the disk. BMP and PNG both keep colours
// exactly, which the tests need because they compare pixels for equality; PNG is asked for where
// transparency matters.
QByteArray encoded(const QImage &image, const char *format = "BMP")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray filled(QSize size, const QColor &colour, const char *format = "BMP")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

// A skin of plain colours: main, title bar, volume and transport buttons, at their usual sizes.
SkinPictures plainSkin()
{
    // There is no balance.bmp here on purpose: balanceFromTheVolumeWhenMissing() relies on its
    // absence and adds one itself.
    return {
        {QStringLiteral("main.bmp"), filled({275, 116}, MainColour)},
        {QStringLiteral("titlebar.bmp"), filled({344, 87}, TitleColour)},
        {QStringLiteral("volume.bmp"), filled({68, 433}, VolumeColour)},
        {QStringLiteral("cbuttons.bmp"), filled({136, 36}, ButtonColour)},
    };
}

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

// Qt Test calls the slot ending in _data first to fill the table, then runs the slot of the same
// name once for each row. The names and types given to QFETCH must match those given to addColumn,
// or the test aborts.
class TestSkinPicture : public QObject
{
    Q_OBJECT

private slots:
    void drawsTheWindowAtItsSize();
    void missingPicturesLeaveTheMainPicture_data();
    void missingPicturesLeaveTheMainPicture();
    void balanceFromTheVolumeWhenMissing();
    void shortPictureDrawsWhatItHas();
    void pngWithTransparencyOverTheMainPicture();
    void noMainPictureNoWindow_data();
    void noMainPictureNoWindow();
    void fromAnArchive_data();
    void fromAnArchive();
    void wholeFactor_data();
    void wholeFactor();
    void scaledToFit_data();
    void scaledToFit();
};

void TestSkinPicture::drawsTheWindowAtItsSize()
{
    // A main picture of another size is drawn from the top left corner, the rest black.
    SkinPictures skin = plainSkin();
    // 25 columns too wide and 16 rows too short: the surplus on the right is cut off, and rows 100
    // to 115 of the window get nothing. So (3, 50) has the main colour and (3, 110) is black.
    skin[QStringLiteral("main.bmp")] = filled({300, 100}, MainColour);
    const QImage window = drawMainWindow(skin);
    QCOMPARE(window.size(), QSize(275, 116));
    QCOMPARE(at(window, 3, 50), MainColour);
    QCOMPARE(at(window, 3, 110), QColor(Qt::black));
    QCOMPARE(at(window, 100, 5), TitleColour);
    QCOMPARE(at(window, 20, 95), ButtonColour);
    QCOMPARE(at(window, 140, 60), VolumeColour);
}

void TestSkinPicture::missingPicturesLeaveTheMainPicture_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QPoint>("where");

    QTest::newRow("no title bar") << QStringLiteral("titlebar.bmp") << QPoint(100, 5);
    QTest::newRow("no transport buttons") << QStringLiteral("cbuttons.bmp") << QPoint(20, 95);
    QTest::newRow("no volume") << QStringLiteral("volume.bmp") << QPoint(140, 60);
}

void TestSkinPicture::missingPicturesLeaveTheMainPicture()
{
    QFETCH(QString, left);
    QFETCH(QPoint, where);

    SkinPictures skin = plainSkin();
    // Shows first that the point really lies under the picture about to be removed. Without this,
    // a badly chosen point would have the main colour all along and the comparisons below would
    // prove nothing.
    QVERIFY(drawMainWindow(skin).pixelColor(where) != MainColour);
    skin.remove(left);
    QCOMPARE(drawMainWindow(skin).pixelColor(where), MainColour);
    // A picture that is no picture counts as missing.
    skin.insert(left, "BM not really a bitmap");
    QCOMPARE(drawMainWindow(skin).pixelColor(where), MainColour);
}

void TestSkinPicture::balanceFromTheVolumeWhenMissing()
{
    SkinPictures skin = plainSkin();
    // The point lies in the balance slider. It takes the volume picture's colour as long as the
    // skin has no balance.bmp, and the balance picture's own colour once it has one.
    QCOMPARE(at(drawMainWindow(skin), 180, 60), VolumeColour);
    const QColor balance(0xa0, 0xa0, 0x00);
    skin.insert(QStringLiteral("balance.bmp"), filled({47, 433}, balance));
    QCOMPARE(at(drawMainWindow(skin), 180, 60), balance);
}

void TestSkinPicture::shortPictureDrawsWhatItHas()
{
    // Many skins' volume pictures end before the knob's row (433 pixels): no knob is drawn.
    QImage volume(68, 420, QImage::Format_RGB32);
    volume.fill(VolumeColour);
    SkinPictures skin = plainSkin();
    skin.insert(QStringLiteral("volume.bmp"), encoded(volume));
    QImage window = drawMainWindow(skin);
    QCOMPARE(at(window, 140, 60), VolumeColour);

    // With a knob of its own colour, that colour shows at the left end.
    volume = QImage(68, 433, QImage::Format_RGB32);
    volume.fill(VolumeColour);
    // Rows 422 to 432 are the knob's strip, which the 420 rows of the picture above did not reach.
    // Columns 0 to 29 are all white, so the result does not depend on which of them the knob is
    // cut from.
    for (int y = 422; y < 433; ++y) {
        for (int x = 0; x < 30; ++x)
            volume.setPixelColor(x, y, Qt::white);
    }
    skin.insert(QStringLiteral("volume.bmp"), encoded(volume));
    window = drawMainWindow(skin);
    QCOMPARE(at(window, 110, 62), QColor(Qt::white));
    // To the right of the knob at its left end, the slider's background still shows.
    QCOMPARE(at(window, 140, 60), VolumeColour);
}

void TestSkinPicture::pngWithTransparencyOverTheMainPicture()
{
    QImage title(344, 87, QImage::Format_ARGB32);
    title.fill(Qt::transparent);
    SkinPictures skin = plainSkin();
    // With both files in the skin, the outcome would depend on which of the two is preferred, and
    // the opaque red one could cover the main picture.
    skin.remove(QStringLiteral("titlebar.bmp"));
    skin.insert(QStringLiteral("titlebar.png"), encoded(title, "PNG"));
    QCOMPARE(at(drawMainWindow(skin), 100, 5), MainColour);
}

void TestSkinPicture::noMainPictureNoWindow_data()
{
    QTest::addColumn<SkinPictures>("skin");
    SkinPictures none = plainSkin();
    none.remove(QStringLiteral("main.bmp"));
    QTest::newRow("no main picture") << none;
    SkinPictures broken = plainSkin();
    broken.insert(QStringLiteral("main.bmp"), "BM\x10\0\0\0garbage");
    QTest::newRow("main picture is garbage") << broken;
    // A header that claims a picture of 60000 × 60000 pixels is not decoded.
    QByteArray huge = filled({275, 116}, MainColour);
    // In a BMP file the width is the four bytes at offset 18 and the height the four at 22. Only
    // these change; the pixel data stays that of a 275 × 116 picture. At four bytes a pixel, the
    // claimed size would take 14.4 GB.
    const qint32 side = 60000;
    memcpy(huge.data() + 18, &side, 4);
    memcpy(huge.data() + 22, &side, 4);
    SkinPictures claims = plainSkin();
    claims.insert(QStringLiteral("main.bmp"), huge);
    QTest::newRow("main picture claims to be huge") << claims;
}

void TestSkinPicture::noMainPictureNoWindow()
{
    QFETCH(SkinPictures, skin);
    // The other three pictures are intact in each row, yet nothing is drawn: unlike them, the main
    // picture has no substitute.
    QVERIFY(drawMainWindow(skin).isNull());
}

void TestSkinPicture::fromAnArchive_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<bool>("drawn");
    const auto file = [](const QString &name, const QByteArray &data) {
        return ZipEntry{name, data, ZipEntry::Kind::File, {}, false};
    };
    QTest::newRow("top level") << QList<ZipEntry>{file("main.bmp", filled({275, 116}, MainColour)),
                                                  file("titlebar.bmp", filled({344, 87}, TitleColour))}
                               << true;
    QTest::newRow("one folder, names in any case")
        << QList<ZipEntry>{file("Jade/Main.BMP", filled({275, 116}, MainColour)),
                           file("Jade/TitleBar.Bmp", filled({344, 87}, TitleColour))}
        << true;
    QTest::newRow("not a skin") << QList<ZipEntry>{file("readme.txt", "hello")} << false;
    // The main picture is good and would be enough for a window, but one entry whose name climbs
    // out of the archive's folder makes the whole archive yield nothing.
    QTest::newRow("hostile") << QList<ZipEntry>{file("main.bmp", filled({275, 116}, MainColour)),
                                                file("../titlebar.bmp", filled({344, 87}, TitleColour))}
                             << false;
}

void TestSkinPicture::fromAnArchive()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(bool, drawn);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("skin.wsz"));
    QVERIFY(writeZip(path, entries));
    const QImage window = drawMainWindow(path);
    QCOMPARE(!window.isNull(), drawn);
    // Pixels are looked at only when a window was drawn, as a null image has none to read.
    if (drawn) {
        QCOMPARE(at(window, 3, 50), MainColour);
        QCOMPARE(at(window, 100, 5), TitleColour);
    }
}

void TestSkinPicture::wholeFactor_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("bounds");
    QTest::addColumn<int>("factor");
    QTest::newRow("1") << 1.0 << QSize() << 1;
    QTest::newRow("1.5 rounds up") << 1.5 << QSize() << 2;
    QTest::newRow("1.25 rounds down") << 1.25 << QSize() << 1;
    QTest::newRow("never below 1") << 0.3 << QSize() << 1;
    // The smaller quotient decides: 890 / 275 gives 3 and 550 / 116 gives 4, so 4 is cut to 3. In
    // the next row 300 / 116 gives 2, though the width would allow 7. An invalid QSize() sets no
    // bound.
    QTest::newRow("kept inside") << 4.0 << QSize(890, 550) << 3;
    QTest::newRow("height decides") << 4.0 << QSize(2000, 300) << 2;
    QTest::newRow("1 even when too large") << 1.0 << QSize(100, 50) << 1;
}

void TestSkinPicture::wholeFactor()
{
    QFETCH(qreal, scale);
    QFETCH(QSize, bounds);
    QFETCH(int, factor);
    // The kv:: is needed: inside the class the plain name would find the test slot itself. The
    // same holds for scaledToFit() below.
    QCOMPARE(kv::wholeFactor(scale, MainWindowSize, bounds), factor);
}

void TestSkinPicture::scaledToFit_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sharp"); // every pixel one of the picture's own colours
    QTest::newRow("275: the window itself") << 275 << QSize(275, 116) << true;
    QTest::newRow("550: twice") << 550 << QSize(550, 232) << true;
    // The longer side becomes the given one and the other follows in proportion, rounded: 128 ×
    // 116 / 275 = 53.99, so 54. Only 275 and 550 are whole multiples of the width, hence the only
    // sharp rows.
    QTest::newRow("128: brought down") << 128 << QSize(128, 54) << false;
    QTest::newRow("256") << 256 << QSize(256, 108) << false;
    QTest::newRow("512") << 512 << QSize(512, 216) << false;
}

void TestSkinPicture::scaledToFit()
{
    QFETCH(int, side);
    QFETCH(QSize, size);
    QFETCH(bool, sharp);
    QImage picture(MainWindowSize, QImage::Format_RGB32);
    // A chequerboard of single black and white pixels: any blending of neighbours would give a
    // grey, which the comparison below would catch.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x + y) % 2 ? 0xff000000 : 0xffffffff);
    }
    const QImage fitted = kv::scaledToFit(picture, side);
    QCOMPARE(fitted.size(), size);
    if (sharp) {
        // At factor 2 each pixel of the picture becomes a block of 2 × 2, and the integer division
        // leads back to it: (3, 1) comes from (1, 0), which is black.
        const int factor = size.width() / picture.width();
        for (int y = 0; y < fitted.height(); ++y) {
            for (int x = 0; x < fitted.width(); ++x)
                QCOMPARE(fitted.pixel(x, y), picture.pixel(x / factor, y / factor));
        }
    }
}

// Runs with a QCoreApplication only, which is enough because QImage needs no display.
QTEST_GUILESS_MAIN(TestSkinPicture)
#include "tst_skinpicture.moc"
