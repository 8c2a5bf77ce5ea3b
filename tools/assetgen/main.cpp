// SPDX-License-Identifier: GPL-3.0-or-later
// kvassetgen: draws the program's built-in artwork (window icon, button pictures,
// hand cursor, desktop icons) into an assets folder. The results are committed;
// run it again through the regenerate-assets target after changing the drawing.

#include "appicon.h"
#include "bitmapfiles.h"
#include "buttonart.h"
#include "handcursor.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Used when --font is not given. The path fits one font layout; on a system that keeps the font
// elsewhere, --font must be passed or main returns 1 before drawing anything.
const char *const DefaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// Must match a family name inside the loaded font file: main checks for it there and then hands
// the same name to ButtonArt::render.
const char *const LabelFamily = "WenQuanYi Micro Hei";
const char *const IconName = "org.kelvore.Kvvelmoria.png";

// QSaveFile collects the bytes in a temporary file and replaces the target only on commit, so a
// failed write leaves the earlier asset in place. The result of mkpath is not tested; a folder
// that could not be made shows up as a failed open.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The order matters: a failed open or a short write skips commit, and the destructor then
    // discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "kvassetgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writePng(const QString &path, const QImage &image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "kvassetgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// FastTransformation takes the nearest source pixel, so with a whole factor each pixel becomes a
// factor x factor block and no blended colours appear.
QImage magnified(const QImage &image, int factor)
{
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Everything on one page, small images enlarged without smoothing, for a review
// by eye. The buttons also appear squeezed to 99 x 69 as the window shows them.
QImage contactSheet(const QList<PaletteImage> &icons, const QList<QImage> &buttons, const PaletteImage &cursor)
{
    QImage sheet(1500, 1180, QImage::Format_ARGB32);
    sheet.fill(QColor(192, 192, 255));
    QPainter p(&sheet);
    int x = 10;
    for (const PaletteImage &icon : icons) {
        // A 16-pixel icon at factor 8 comes out 128 wide, the same as a 32-pixel one at factor 4.
        const QImage big = magnified(icon.toImage(), icon.width == 16 ? 8 : 4);
        p.drawImage(x, 10, big);
        x += big.width() + 12;
    }
    x = 10;
    for (int size : AppIcon::PngSizes) {
        const QImage png = AppIcon::png(size);
        p.drawImage(x, 160, png);
        x += png.width() + 12;
    }
    p.drawImage(x, 160, magnified(cursor.toImage(), 6));
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Four buttons to a row: i = 5 lands in column 1, row 1, at (330, 720). A third row would
        // start at y = 1000, on top of the strip drawn below, so this layout holds eight buttons.
        const int bx = 10 + int(i % 4) * 320;
        const int by = 440 + int(i / 4) * 280;
        p.drawImage(bx, by, magnified(buttons[i], 3));
    }
    for (qsizetype i = 0; i < buttons.size(); ++i)
        p.drawImage(10 + int(i) * 110, 1000, buttons[i].scaled(99, 69, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return sheet;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before the font is loaded and before text is painted, since Qt's font database
    // depends on it.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the built-in artwork into an assets folder."));
    parser.addHelpOption();
    const QCommandLineOption fontOption(QStringLiteral("font"), QStringLiteral("Font file for the labels."),
                                        QStringLiteral("file"), QString::fromLatin1(DefaultFont));
    const QCommandLineOption sheetOption(QStringLiteral("sheet"), QStringLiteral("Also write a contact sheet PNG."),
                                         QStringLiteral("file"));
    parser.addOption(fontOption);
    parser.addOption(sheetOption);
    parser.addPositionalArgument(QStringLiteral("assets"), QStringLiteral("Output folder."));
    parser.process(app);
    // showHelp ends the process with exit code 2, so constFirst below is reached only with exactly
    // one argument.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QDir out(parser.positionalArguments().constFirst());

    // Loaded by file so that the labels never depend on what fontconfig picks.
    const int fontId = QFontDatabase::addApplicationFont(parser.value(fontOption));
    // An id of -1 means the file could not be loaded. The family test catches a font that loads
    // but has another name; without it Qt would quietly substitute a different font in the labels.
    if (fontId < 0 || !QFontDatabase::applicationFontFamilies(fontId).contains(QLatin1String(LabelFamily))) {
        std::fprintf(stderr, "kvassetgen: %s does not provide %s\n", qPrintable(parser.value(fontOption)), LabelFamily);
        return 1;
    }

    // Collected with &= so that one failed file does not stop the rest: each failure prints its
    // own message and the exit code still becomes 1.
    bool ok = true;
    const QList<PaletteImage> icons = AppIcon::icoImages();
    ok &= writeFile(out.filePath(QStringLiteral("kvvelmoria.ico")), BitmapFiles::encodeIcon(icons));

    QList<QImage> pictures;
    for (const ButtonArt::Button &button : ButtonArt::buttons()) {
        pictures.append(ButtonArt::render(button, QLatin1String(LabelFamily)));
        ok &= writeFile(out.filePath(QStringLiteral("buttons/imglink%1.bmp").arg(button.element)),
                        BitmapFiles::encodeBmp24(pictures.constLast()));
        // The same picture drawn at twice the density, for screens at 150 % and more.
        ok &= writePng(out.filePath(QStringLiteral("buttons/imglink%1@2x.png").arg(button.element)),
                       ButtonArt::render(button, QLatin1String(LabelFamily), 2));
    }

    const PaletteImage cursor = HandCursor::image();
    ok &= writeFile(out.filePath(QStringLiteral("hand.cur")), BitmapFiles::encodeCursor(cursor, HandCursor::hotSpot()));
    // Pixel art doubles pixel for pixel; the hot spot doubles with it.
    ok &= writePng(out.filePath(QStringLiteral("hand@2x.png")), magnified(cursor.toImage(), 2));

    for (int size : AppIcon::PngSizes) {
        // arg(size) fills both %1 places, so size 48 gives icons/hicolor/48x48/apps/ followed by
        // IconName.
        ok &= writePng(out.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/%2").arg(size).arg(QLatin1String(IconName))),
                       AppIcon::png(size));
    }

    // The sheet's path is used as given, relative to the working directory and not to the assets
    // folder.
    if (parser.isSet(sheetOption))
        ok &= writePng(parser.value(sheetOption), contactSheet(icons, pictures, cursor));
    return ok ? 0 : 1;
}
