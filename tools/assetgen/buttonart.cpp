// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttonart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace {

const QColor BorderBlue(5, 11, 124);
const QColor LabelRed(214, 0, 0);
const QColor Outline(40, 50, 90);

constexpr QPointF MotifCentre(51, 29);
constexpr double LabelMaxWidth = 94;
constexpr double LabelBottom = 83;

QPen outlinePen(const QColor &colour = Outline, double width = 1.2)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

void drawDisc(QPainter &p)
{
    QRadialGradient fill(MotifCentre + QPointF(-6, -8), 30);
    fill.setColorAt(0, QColor(232, 243, 255));
    fill.setColorAt(1, QColor(186, 214, 250));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(MotifCentre, 27, 27);
}

QPainterPath waveArea(double baseline, double amplitude, double phase, double bottom)
{
    const double width = ButtonArt::PictureSize.width();
    QPainterPath path;
    path.moveTo(0, bottom);
    for (double x = 0; x <= width; x += 1)
        path.lineTo(x, baseline + amplitude * std::sin(2 * std::numbers::pi * x / 34 + phase));
    path.lineTo(width, bottom);
    path.closeSubpath();
    return path;
}

void drawWaves(QPainter &p)
{
    const double bottom = ButtonArt::PictureSize.height();
    const QColor greens[] = {QColor(60, 160, 60), QColor(120, 200, 90), QColor(40, 140, 50), QColor(150, 215, 120)};
    double baseline = 52;
    double phase = 0;
    for (const QColor &green : greens) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(waveArea(baseline - 2, 3, phase, bottom));
        p.setBrush(green);
        p.drawPath(waveArea(baseline, 3, phase, bottom));
        baseline += 7;
        phase += 1.3;
    }
}

void drawLabel(QPainter &p, const QString &text, const QString &family)
{
    QFont font(family);
    font.setBold(true);
    int pixelSize = 17;
    font.setPixelSize(pixelSize);
    while (pixelSize > 9 && QFontMetricsF(font).horizontalAdvance(text) > LabelMaxWidth)
        font.setPixelSize(--pixelSize);

    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate((ButtonArt::PictureSize.width() - box.width()) / 2 - box.left(), LabelBottom - box.bottom());

    QPen halo(Qt::white, 3.5);
    halo.setJoinStyle(Qt::RoundJoin);
    p.setPen(halo);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(LabelRed);
    p.drawPath(path);
}

void drawPhoto(QPainter &p, QPointF centre, double angle)
{
    p.save();
    p.translate(centre);
    p.rotate(angle);
    const QRectF frame(-15, -12.5, 30, 25);
    p.setPen(outlinePen(QColor(90, 52, 18)));
    p.setBrush(QColor(182, 118, 52));
    p.drawRect(frame);

    const QRectF picture = frame.adjusted(3, 3, -3, -3);
    QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
    sky.setColorAt(0, QColor(130, 195, 255));
    sky.setColorAt(1, QColor(230, 244, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(picture);
    p.save();
    p.setClipRect(picture);
    p.setBrush(QColor(110, 185, 70));
    p.drawEllipse(QPointF(-4, picture.bottom() + 6), 18, 11);
    p.setBrush(QColor(80, 160, 55));
    p.drawEllipse(QPointF(9, picture.bottom() + 5), 12, 8);
    p.restore();

    QRadialGradient apple(QPointF(-2, 0), 7);
    apple.setColorAt(0, QColor(190, 245, 110));
    apple.setColorAt(1, QColor(50, 150, 30));
    p.setPen(outlinePen(QColor(30, 95, 20), 0.8));
    p.setBrush(apple);
    QPainterPath body;
    body.moveTo(0, -3.5);
    body.cubicTo(3, -6.5, 7, -4, 6, 1);
    body.cubicTo(5, 5.5, 2, 6.5, 0, 5);
    body.cubicTo(-2, 6.5, -5, 5.5, -6, 1);
    body.cubicTo(-7, -4, -3, -6.5, 0, -3.5);
    p.drawPath(body.translated(0, 1.5));
    p.setPen(outlinePen(QColor(100, 60, 20), 1.0));
    p.drawLine(QPointF(0, -2), QPointF(1, -5.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 170, 40));
    p.drawEllipse(QPointF(3, -5), 2.2, 1.1);
    p.restore();
}

void drawPhotos(QPainter &p)
{
    drawPhoto(p, {38, 25}, -10);
    drawPhoto(p, {64, 31}, 8);
}

void drawBook(QPainter &p)
{
    p.setPen(outlinePen(QColor(20, 40, 110)));
    p.setBrush(QColor(45, 85, 185));
    p.drawPolygon(polygon({{22, 19}, {51, 24}, {80, 19}, {80, 46}, {51, 51}, {22, 46}}));

    QPainterPath left;
    left.moveTo(24, 16);
    left.cubicTo(34, 12, 44, 15, 50, 21);
    left.lineTo(50, 47);
    left.cubicTo(44, 42, 34, 40, 24, 43);
    left.closeSubpath();
    QTransform mirror;
    mirror.translate(102, 0);
    mirror.scale(-1, 1);
    const QPainterPath right = mirror.map(left);

    QLinearGradient paper(24, 0, 50, 0);
    paper.setColorAt(0, QColor(255, 253, 242));
    paper.setColorAt(1, QColor(226, 222, 205));
    p.setPen(outlinePen(QColor(110, 100, 80), 1.0));
    p.setBrush(paper);
    p.drawPath(left);
    p.setBrush(QColor(250, 248, 236));
    p.drawPath(right);

    p.setPen(outlinePen(QColor(140, 140, 150), 1.0));
    for (int i = 0; i < 5; ++i) {
        const double y = 20 + i * 4.6;
        p.drawLine(QPointF(28, y), QPointF(46, y + 3));
        p.drawLine(QPointF(74, y), QPointF(56, y + 3));
    }
    p.setPen(outlinePen(QColor(110, 100, 80), 1.2));
    p.drawLine(QPointF(51, 22), QPointF(51, 48));
}

void drawHouse(QPainter &p)
{
    p.setPen(outlinePen(QColor(30, 110, 30)));
    p.setBrush(QColor(95, 185, 65));
    p.drawEllipse(QPointF(51, 66), 42, 22);

    p.setPen(outlinePen(QColor(100, 30, 20)));
    p.setBrush(QColor(170, 60, 40));
    p.drawRect(QRectF(59, 12, 5, 11));

    p.setPen(outlinePen(QColor(120, 80, 40)));
    p.setBrush(QColor(255, 242, 205));
    p.drawRect(QRectF(37, 27, 28, 20));

    p.setPen(outlinePen(QColor(120, 10, 10)));
    p.setBrush(QColor(225, 38, 30));
    p.drawPolygon(polygon({{31, 29}, {51, 10}, {71, 29}}));

    p.setPen(outlinePen(QColor(100, 50, 15)));
    p.setBrush(QColor(205, 112, 38));
    p.drawRect(QRectF(46.5, 34, 9, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 120));
    p.drawEllipse(QPointF(53.5, 41), 1, 1);

    p.setPen(outlinePen(QColor(70, 90, 130), 1.0));
    p.setBrush(QColor(165, 215, 255));
    for (double x : {39.5, 57.5}) {
        const QRectF window(x, 31, 6, 6);
        p.drawRect(window);
        p.drawLine(QPointF(window.center().x(), window.top()), QPointF(window.center().x(), window.bottom()));
        p.drawLine(QPointF(window.left(), window.center().y()), QPointF(window.right(), window.center().y()));
    }
}

void drawFaceBox(QPainter &p)
{
    p.setPen(outlinePen(QColor(15, 35, 110)));
    p.setBrush(QColor(70, 125, 225));
    p.drawPolygon(polygon({{30, 14}, {38, 7}, {73, 7}, {65, 14}}));
    p.setBrush(QColor(35, 80, 190));
    p.drawPolygon(polygon({{65, 14}, {73, 7}, {73, 40}, {65, 47}}));
    QLinearGradient front(30, 14, 65, 47);
    front.setColorAt(0, QColor(150, 200, 255));
    front.setColorAt(1, QColor(95, 160, 250));
    p.setBrush(front);
    p.drawRect(QRectF(30, 14, 35, 33));

    p.setPen(outlinePen(QColor(15, 35, 110), 1.0));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(40.5, 26), 4, 4.5);
    p.drawEllipse(QPointF(54.5, 26), 4, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 35, 110));
    p.drawEllipse(QPointF(41.5, 27), 1.8, 2.2);
    p.drawEllipse(QPointF(55.5, 27), 1.8, 2.2);

    p.setPen(outlinePen(QColor(15, 35, 110), 2.0));
    p.setBrush(Qt::NoBrush);
    QPainterPath smile;
    smile.moveTo(38, 36);
    smile.quadTo(47.5, 44, 57, 36);
    p.drawPath(smile);
}

void drawPage(QPainter &p, QRectF page, bool printed)
{
    p.setPen(outlinePen(QColor(110, 115, 130), 1.0));
    p.setBrush(QColor(252, 252, 250));
    p.drawRect(page);
    if (!printed)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 100, 200));
    p.drawRect(QRectF(page.left() + 3, page.top() + 3, page.width() - 6, 4));
    p.setPen(outlinePen(QColor(120, 120, 130), 1.0));
    for (int i = 0; i < 6; ++i) {
        const double y = page.top() + 11 + i * 3.6;
        const double end = (i == 5) ? page.center().x() : page.right() - 3;
        p.drawLine(QPointF(page.left() + 3, y), QPointF(end, y));
    }
}

void drawPages(QPainter &p)
{
    const QRectF page(0, 0, 28, 34);
    drawPage(p, page.translated(44, 6), false);
    drawPage(p, page.translated(38.5, 10), false);
    p.save();
    p.translate(46, 32);
    p.rotate(-4);
    drawPage(p, page.translated(-14, -17).translated(-1, 1), true);
    p.restore();
}

void drawFolder(QPainter &p)
{
    p.setPen(outlinePen(QColor(10, 40, 120)));
    p.setBrush(QColor(40, 95, 205));
    p.drawPolygon(polygon({{24, 13}, {38, 13}, {42, 17}, {74, 17}, {74, 47}, {24, 47}}));

    p.save();
    p.translate(50, 26);
    p.rotate(-6);
    p.setPen(outlinePen(QColor(110, 115, 130), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-17, -14, 32, 26));
    p.setPen(outlinePen(QColor(130, 130, 140), 1.0));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(-13, -9 + i * 3.5), QPointF(11, -9 + i * 3.5));
    p.restore();

    QLinearGradient front(0, 26, 0, 47);
    front.setColorAt(0, QColor(120, 185, 255));
    front.setColorAt(1, QColor(55, 125, 235));
    p.setPen(outlinePen(QColor(10, 40, 120)));
    p.setBrush(front);
    p.drawPolygon(polygon({{31, 27}, {81, 27}, {74, 47}, {24, 47}}));
}

void drawExit(QPainter &p)
{
    const QRectF box(30, 7, 42, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 130, 160, 110));
    p.drawRoundedRect(box.translated(2.5, 2.5), 5, 5);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor(228, 234, 246));
    p.setPen(outlinePen(QColor(80, 100, 160), 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);

    const QRectF cross = box.adjusted(9, 8, -9, -8);
    for (const auto &[width, colour] : {std::pair{8.0, QColor(20, 60, 200)}, std::pair{3.5, QColor(90, 150, 255)}}) {
        QPen pen(colour, width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }
}

void drawMotif(QPainter &p, ButtonArt::Motif motif)
{
    switch (motif) {
    case ButtonArt::Motif::Photos: drawPhotos(p); break;
    case ButtonArt::Motif::Book: drawBook(p); break;
    case ButtonArt::Motif::House: drawHouse(p); break;
    case ButtonArt::Motif::FaceBox: drawFaceBox(p); break;
    case ButtonArt::Motif::Pages: drawPages(p); break;
    case ButtonArt::Motif::Folder: drawFolder(p); break;
    case ButtonArt::Motif::Exit: drawExit(p); break;
    }
}

} // namespace

namespace ButtonArt {

QList<Button> buttons()
{
    return {
        {1, Motif::Photos, QStringLiteral("更多皮肤")},
        {2, Motif::Book, QStringLiteral("进入论坛")},
        {3, Motif::House, QStringLiteral("Kelvore主页")},
        {4, Motif::FaceBox, QStringLiteral("个性头像")},
        {5, Motif::Pages, QStringLiteral("妙文妙语")},
        {6, Motif::Folder, QStringLiteral("QQ彩信")},
        {10, Motif::Exit, QStringLiteral("退出系统")},
    };
}

QImage render(const Button &button, const QString &labelFamily, int scale)
{
    QImage img(PictureSize * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    drawDisc(p);
    drawWaves(p);
    drawMotif(p, button.motif);
    drawLabel(p, button.label, labelFamily);

    // The border is one picture pixel wide at every scale.
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(BorderBlue);
    const QRect all(QPoint(0, 0), img.size());
    p.drawRect(QRect(all.topLeft(), QSize(all.width(), scale)));
    p.drawRect(QRect(QPoint(0, all.height() - scale), QSize(all.width(), scale)));
    p.drawRect(QRect(all.topLeft(), QSize(scale, all.height())));
    p.drawRect(QRect(QPoint(all.width() - scale, 0), QSize(scale, all.height())));
    return img;
}

} // namespace ButtonArt
