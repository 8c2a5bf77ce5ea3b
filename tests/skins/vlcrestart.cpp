// SPDX-License-Identifier: GPL-3.0-or-later
// Uses a skin with VLC alone, as the result notice does, and when the notice would offer the
// restart and "restart" is asked for, restarts VLC as its button does. Run by test_vlc.py as
// VLC's own user: prints the report's lines, then "offers: <players>", then the restart's line.
#include "skins/skinuseservice.h"
#include "skins/vlcplayer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    kv::VlcPlayer vlc;
    kv::SkinUseService service({&vlc});
    const kv::SkinUseReport report = service.useFile(arguments[1]);
    for (const QString &line : report.lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::printf("offers: %s\n", report.restartOffers.join(QLatin1Char(',')).toUtf8().constData());
    if (arguments.size() > 2 && arguments[2] == QLatin1String("restart") && report.restartOffers.contains(vlc.name()))
        std::printf("%s\n", service.restart(vlc.name()).toUtf8().constData());
    return 0;
}
