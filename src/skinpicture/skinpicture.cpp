// SPDX-License-Identifier: GPL-3.0-or-later
#include "skinpicture/skinpicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace kv {

namespace {

// One part of the main window: a rectangle of one of the skin's pictures, at its place in the
// window. The places are those of the classic skin format, as every player that reads it uses.
struct Sprite
{
    const char *picture; // base name; BMP or PNG
    QRect source;
    QPoint target;
};

// Back to front. With nothing playing the players show the stop sign, mono and stereo off, no
// song, time or visualisation, and the position bar's groove without its knob (Audacious
// hides the groove too); the volume rests at the left end, the balance in the centre.
constexpr Sprite Sprites[] = {
    // The title bar of a focused window, and the clutter bar (O A I D V) below its left end.
    {"titlebar", {27, 0, 275, 14}, {0, 0}},
    {"titlebar", {312, 0, 8, 43}, {10, 22}},
    // The title bar's menu, minimise, shade and close buttons, up.
    {"titlebar", {0, 0, 9, 9}, {6, 3}},
    {"titlebar", {9, 0, 9, 9}, {244, 3}},
    {"titlebar", {0, 18, 9, 9}, {254, 3}},
    {"titlebar", {18, 0, 9, 9}, {264, 3}},
    {"playpaus", {18, 0, 9, 9}, {26, 28}},
    {"monoster", {29, 12, 27, 12}, {212, 41}},
    {"monoster", {0, 12, 29, 12}, {239, 41}},
    // Previous, play, pause, stop, next and eject, up.
    {"cbuttons", {0, 0, 23, 18}, {16, 88}},
    {"cbuttons", {23, 0, 23, 18}, {39, 88}},
    {"cbuttons", {46, 0, 23, 18}, {62, 88}},
    {"cbuttons", {69, 0, 23, 18}, {85, 88}},
    {"cbuttons", {92, 0, 22, 18}, {108, 88}},
    {"cbuttons", {114, 0, 22, 16}, {136, 89}},
    // Shuffle and repeat off, EQ and PL off.
    {"shufrep", {28, 0, 47, 15}, {164, 89}},
    {"shufrep", {0, 0, 28, 15}, {210, 89}},
    {"shufrep", {0, 61, 23, 12}, {219, 58}},
    {"shufrep", {23, 61, 23, 12}, {242, 58}},
    {"posbar", {0, 0, 248, 10}, {16, 72}},
    // Volume and balance: the first of their backgrounds, the knob up at the left end and in
    // the middle.
    {"volume", {0, 0, 68, 13}, {107, 57}},
    {"volume", {15, 422, 14, 11}, {107, 58}},
    {"balance", {9, 0, 38, 13}, {177, 57}},
    {"balance", {15, 422, 14, 11}, {177 + 12, 58}},
};

// The largest picture of a skin is a few hundred pixels a side; a file that claims far more is
// not decoded at all.
constexpr int MaxPictureSide = 4096;

QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return {};
    return reader.read();
}

QImage picture(const SkinPictures &pictures, const char *baseName)
{
    const QString name = QString::fromLatin1(baseName);
    for (const char *suffix : {".bmp", ".png"}) {
        const auto found = pictures.constFind(name + QLatin1String(suffix));
        if (found == pictures.constEnd())
            continue;
        const QImage image = decode(found.value());
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return {};
}

} // namespace

QImage drawMainWindow(const SkinPictures &pictures)
{
    const QImage main = picture(pictures, "main");
    if (main.isNull())
        return {};
    QImage window(MainWindowSize, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::black);
    QPainter painter(&window);
    painter.drawImage(QPoint(0, 0), main);
    QHash<QByteArray, QImage> loaded;
    for (const Sprite &sprite : Sprites) {
        auto found = loaded.find(sprite.picture);
        if (found == loaded.end()) {
            QImage image = picture(pictures, sprite.picture);
            // Without a balance picture the players draw the balance from the volume's.
            if (image.isNull() && qstrcmp(sprite.picture, "balance") == 0)
                image = picture(pictures, "volume");
            found = loaded.insert(sprite.picture, image);
        }
        // Only the part the picture has: a short bitmap leaves the main picture showing.
        const QRect source = sprite.source & found->rect();
        if (source.isEmpty())
            continue;
        painter.drawImage(sprite.target + (source.topLeft() - sprite.source.topLeft()), *found, source);
    }
    painter.end();
    return window.convertToFormat(QImage::Format_RGB32);
}

int wholeFactor(qreal scale, QSize size, QSize bounds)
{
    int factor = qMax(1, int(std::lround(scale)));
    if (bounds.isEmpty() || size.isEmpty())
        return factor;
    while (factor > 1 && (size.width() * factor > bounds.width() || size.height() * factor > bounds.height()))
        --factor;
    return factor;
}

QImage scaledWhole(const QImage &picture, int factor)
{
    if (factor <= 1 || picture.isNull())
        return picture;
    return picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage scaledToFit(const QImage &picture, int side)
{
    if (picture.isNull() || side <= 0)
        return {};
    const int longer = qMax(picture.width(), picture.height());
    if (longer == side)
        return picture;
    const int factor = (side + longer - 1) / longer;
    // Rounded, not cut: 275 × 116 into 128 is 128 × 54.
    const QSize fitted = picture.width() >= picture.height()
        ? QSize(side, qMax(1, int(std::lround(qreal(side) * picture.height() / picture.width()))))
        : QSize(qMax(1, int(std::lround(qreal(side) * picture.width() / picture.height()))), side);
    return scaledWhole(picture, factor).scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace kv
