// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the panel's window: the smallest Qt Widgets program that opens one window of
// the panel's title, client size and colour. It links Qt Widgets only (the headers below are
// inline constants) and, like the panel, keeps the platform's GL integration unloaded, so the
// panel is measured against the strictest floor. It prints its start-up steps in the form of
// the panel's start-up trace; the benchmark ends it once the window is mapped.
#include "core/tracemark.h"
#include "core/coretexts.h"
#include "gui/windowcolours.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace {

constexpr QSize ClientSize{890, 550};
constexpr const char *GlIntegrationVariables[] = {"QT_XCB_GL_INTEGRATION", "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"};

} // namespace

int main(int argc, char *argv[])
{
    kv::traceMark("main");
    // Set before QApplication exists, while no thread runs; a user's own choice stands.
    for (const char *variable : GlIntegrationVariables) {
        if (!qEnvironmentVariableIsSet(variable))
            qputenv(variable, QByteArrayLiteral("none"));
    }
    QApplication application(argc, argv);
    kv::traceMark("application");

    QWidget window;
    window.setWindowTitle(kv::CoreTexts::storedTitle);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kv::WindowColours::background());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(ClientSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect placed(QPoint(), ClientSize);
        placed.moveCenter(screen->availableGeometry().center());
        window.move(placed.topLeft());
    }
    window.show();
    kv::traceMark("shown");
    return QApplication::exec();
}
