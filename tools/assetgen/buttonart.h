// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The picture buttons of the window's column: a shared frame (border, white
// ground, pale disc, green waves, red label) around one motif per button.
namespace ButtonArt {

enum class Motif { Photos, Book, House, FaceBox, Pages, Folder, Exit };

struct Button
{
    int element;   // index in the window's button array, names the file
    Motif motif;
    QString label;
};

inline constexpr QSize PictureSize{102, 87};

QList<Button> buttons();

// labelFamily must name a font with the label's Chinese characters. scale draws the same
// picture with scale times as many pixels each way, for high-density screens.
QImage render(const Button &button, const QString &labelFamily, int scale = 1);

} // namespace ButtonArt
