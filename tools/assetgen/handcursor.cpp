// SPDX-License-Identifier: GPL-3.0-or-later
#include "handcursor.h"

#include <array>

namespace {

// The classic 16-colour palette of the Windows display drivers, as cursors of
// this depth carry it.
const QList<QRgb> StandardPalette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// '.' transparent, K black, W white, S silver shading, B blue, N navy.
constexpr std::array<const char *, 32> Pixels = {
    "................................",
    "...........KKK..................",
    "..........KWWWK.................",
    "..........KWWSK.................",
    "..........KWWSK.................",
    "..........KWWSK.................",
    "..........KWWSK.................",
    "..........KWWSKKK...............",
    "..........KWWSKWSKKK............",
    "..........KWWSKWSKWSKK..........",
    "..........KWWSKWSKWSKWK.........",
    "..........KWWSKWSKWSKWSK........",
    "..KKK.....KWWWWWWWWWWWSK........",
    "..KWWK....KWWWWWWWWWWWSK........",
    "..KWWWK...KWWWWWWWWWWWSK........",
    "...KWWWK..KWWWWWWWWWWWSK........",
    "....KWWWK.KWWWWWWWWWWWSK........",
    ".....KWWWKKWWWWWWWWWWWSK........",
    "......KWWWWWWWWWWWWWWWSK........",
    ".......KWWWWWWWWWWWWWSK.........",
    "........KWWWWWWWWWWWWSK.........",
    ".........KWWWWWWWWWWSK..........",
    ".........KWWWWWWWWWWSK..........",
    "..........KWWWWWWWWSK...........",
    ".........KKKKKKKKKKKKK..........",
    ".........KBBBBBBBBBBNK..........",
    ".........KBBBBBBBBBBNK..........",
    ".........KBBBBBBBBBBNK..........",
    ".........KNNNNNNNNNNNK..........",
    ".........KKKKKKKKKKKKK..........",
    "................................",
    "................................",
};

} // namespace

namespace HandCursor {

PaletteImage image()
{
    PaletteImage img;
    img.width = 32;
    img.height = 32;
    img.bitsPerPixel = 4;
    img.palette = StandardPalette;
    img.indices.resize(32 * 32, 0);
    img.transparent.resize(32 * 32, true);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int index = -1;
            switch (Pixels[size_t(y)][x]) {
            case 'K': index = 0; break;
            case 'N': index = 4; break;
            case 'S': index = 7; break;
            case 'B': index = 12; break;
            case 'W': index = 15; break;
            default: break;
            }
            if (index < 0)
                continue;
            img.indices[size_t(y * 32 + x)] = quint8(index);
            img.transparent[size_t(y * 32 + x)] = false;
        }
    }
    return img;
}

QPoint hotSpot()
{
    return {12, 1};
}

} // namespace HandCursor
