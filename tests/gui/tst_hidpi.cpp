// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window at 200 % (QT_SCALE_FACTOR=2 under the test display): the layout
// stays in logical pixels, the button pictures and the hand cursor come from the art drawn
// at twice the density instead of the 1x art scaled up.
#include "gui/mainwindow.h"
#include "windowports.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

using namespace kv;
using namespace kv::fakes;

namespace {

struct Fixture : WindowProgramPorts
{
    MainWindow window{ports()};

    Fixture()
    {
        window.load();
        // Not placed: at 200 % the window is larger than the test's screen and would shrink to
        // fit it; here only its drawing in logical pixels counts.
        window.show();
    }
};

// A picture as the button draws it: stretched smoothly over 198x138 device pixels.
QImage squeezed(const QImage &art, QSize devicePixels)
{
    QImage out(devicePixels, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(out.rect(), art);
    return out;
}

// Mean absolute difference per colour channel, 0..255.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Q_ASSERT(x.size() == y.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

QString art(int index, bool dense)
{
    return dense ? QStringLiteral(":/assets/buttons/imglink%1@2x.png").arg(index)
                 : QStringLiteral(":/assets/buttons/imglink%1.bmp").arg(index);
}

// The cursor the X server shows now, as the user sees it.
struct ServerCursor
{
    QSize size;
    QPoint hotSpot;
};

ServerCursor serverCursor(Display *display)
{
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image)
        return {};
    const ServerCursor c{QSize(image->width, image->height), QPoint(image->xhot, image->yhot)};
    XFree(image);
    return c;
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void layoutInLogicalPixels();
    void picturesFromDenseArt_data();
    void picturesFromDenseArt();
    void handCursorAtDoubleDensity();
    void windowIconHasLargeSizes();
};

void TestHiDpi::layoutInLogicalPixels()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QCOMPARE(fx.window.devicePixelRatioF(), 2.0);
    QCOMPARE(fx.window.size(), QSize(890, 550));
    const QPixmap shot = fx.window.grab();
    QCOMPARE(shot.size(), QSize(1780, 1100));
    QCOMPARE(shot.devicePixelRatio(), 2.0);
    QCOMPARE(fx.window.pictureButton(1)->geometry(), QRect(6, 10, 99, 69));
}

void TestHiDpi::picturesFromDenseArt_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("loaded"); // a picture set later from a 1x file, or none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("other");
    QTest::newRow("1 built in") << 1 << QString() << art(1, true) << art(1, false);
    QTest::newRow("2 built in") << 2 << QString() << art(2, true) << art(2, false);
    QTest::newRow("3 built in") << 3 << QString() << art(3, true) << art(3, false);
    QTest::newRow("10 built in") << 10 << QString() << art(10, true) << art(10, false);
    // A loaded 1x picture replaces the built-in one entirely: its 2x art is not painted.
    QTest::newRow("2 loaded") << 2 << art(3, false) << art(3, false) << art(2, true);
}

void TestHiDpi::picturesFromDenseArt()
{
    QFETCH(int, button);
    QFETCH(QString, loaded);
    QFETCH(QString, expected);
    QFETCH(QString, other);
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    PictureButton *b = fx.window.pictureButton(button);
    if (!loaded.isEmpty())
        b->setPicture(fx.pictures.load(loaded));
    QCOMPARE(b->image().size(), QSize(102, 87)); // image() stays the 1x picture

    const QImage shown = b->grab().toImage();
    QCOMPARE(shown.size(), QSize(198, 138));
    QVERIFY(!b->doubleDensityPending()); // read when painted at 200 %
    const double toExpected = meanDifference(shown, squeezed(QImage(expected), shown.size()));
    const double toOther = meanDifference(shown, squeezed(QImage(other), shown.size()));
    const QString diffs = QStringLiteral("difference to the expected art %1, to the other %2").arg(toExpected).arg(toOther);
    qInfo("%s", qPrintable(diffs));
    // The two arts differ mostly at the lettering's edges; the shown picture must be the
    // expected one up to rounding and clearly apart from the other.
    QVERIFY2(toExpected < 1.0, qPrintable(diffs));
    QVERIFY2(toOther > 4 * toExpected + 2.0, qPrintable(diffs));
}

void TestHiDpi::handCursorAtDoubleDensity()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    PictureButton *button = fx.window.pictureButton(2);
    const QCursor cursor = button->cursor();
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.pixmap().size(), QSize(64, 64));
    QCOMPARE(cursor.pixmap().devicePixelRatio(), 2.0);
    // X11 takes the hot spot in the pixmap's device pixels: the fingertip (12,1) doubled.
    QCOMPARE(cursor.hotSpot(), QPoint(24, 2));
    const QImage picture = cursor.pixmap().toImage();
    QVERIFY2(qAlpha(picture.pixel(24, 2)) == 255, "the hot spot is not on the hand");
    QVERIFY2(qAlpha(picture.pixel(24, 0)) == 0, "the hot spot is not at the fingertip");

    // And the X server shows it so once the pointer is over the button.
    Display *display = XOpenDisplay(nullptr);
    QVERIFY(display);
    const auto closeDisplay = qScopeGuard([display] { XCloseDisplay(display); });
    fx.window.move(0, 0); // centred, 1780 device pixels may overhang the test screen
    QTRY_COMPARE(fx.window.pos(), QPoint(0, 0));
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QTRY_COMPARE(serverCursor(display).size, QSize(64, 64));
    QCOMPARE(serverCursor(display).hotSpot, QPoint(24, 2));
}

void TestHiDpi::windowIconHasLargeSizes()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QTRY_VERIFY(!fx.window.windowIcon().isNull()); // given right after the first paint
    const QList<QSize> sizes = fx.window.windowIcon().availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
}

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
