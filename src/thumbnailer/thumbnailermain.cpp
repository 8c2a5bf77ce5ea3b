// SPDX-License-Identifier: GPL-3.0-or-later
// kvvelmoria-thumbnailer INPUT OUTPUT SIZE: writes the skin archive INPUT's main window as a
// PNG of at most SIZE pixels a side to OUTPUT; exits with 1, writing nothing, when INPUT is no
// skin or anything fails.
#include "skinpicture/skinpicture.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: kvvelmoria-thumbnailer INPUT OUTPUT SIZE\n", stderr);
        return 1;
    }
    bool sizeOk = false;
    const int side = QString::fromLocal8Bit(argv[3]).toInt(&sizeOk);
    if (!sizeOk || side <= 0 || side > 4096)
        return 1;
    // The input's name as the file manager gave it, byte for byte.
    const QImage window = kv::drawMainWindow(QByteArray(argv[1]));
    if (window.isNull())
        return 1;
    // Whole or not at all: a file manager must never cache half a picture.
    QSaveFile output(QFile::decodeName(argv[2]));
    if (!output.open(QIODevice::WriteOnly) || !kv::scaledToFit(window, side).save(&output, "PNG"))
        return 1;
    return output.commit() ? 0 : 1;
}
