// SPDX-License-Identifier: GPL-3.0-or-later
// kvscreenshot WINDOW_ID OUT.png: saves what an X window shows, as the screen has it.
// Used by the run script and the end-to-end tests on their virtual display.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: kvscreenshot WINDOW_ID OUT.png\n";
        return 2;
    }
    bool ok = false;
    const WId window = args.at(1).toULongLong(&ok, 0);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        err << "kvscreenshot: bad window id or no screen\n";
        return 2;
    }
    const QPixmap shot = screen->grabWindow(window);
    if (shot.isNull() || !shot.save(args.at(2), "PNG")) {
        err << "kvscreenshot: could not capture or save\n";
        return 1;
    }
    return 0;
}
