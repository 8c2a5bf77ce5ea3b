// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/displayguard.h"
#include "app/engineoptions.h"
#include "app/useskincommand.h"
#include "gui/accessibility.h"
#include "gui/browser/browserpane.h"
#include "gui/mainwindow.h"
#include "gui/pictureloader.h"
#include "gui/translations.h"
#include "platform/dbusautomation.h"
#include "platform/desktopopener.h"
#include "platform/linuxapplication.h"
#include "platform/terminationsignals.h"
#include "settings/ansicodepage.h"

#ifdef KV_STARTUP_TRACE
#include "app/startuptrace.h"
#endif

#include <QApplication>

int main(int argc, char *argv[])
{
#ifdef KV_STARTUP_TRACE
    kv::traceMark("main");
#endif
    // Handing a skin to the players needs no window, lock or announcement.
    if (const std::optional<int> status = kv::runUseSkinCommand(argc, argv))
        return *status;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kv::EngineOptions engine(argc, argv);
    kv::DisplayGuard::watchPlatformStart();
    QApplication application(engine.argc(), engine.argv());
    kv::DisplayGuard::endWatch();
    engine.platformStarted();
#ifdef KV_STARTUP_TRACE
    kv::traceMark("application");
#endif
    // A logout, Ctrl+C or a closed terminal end the program as its exit button does; one
    // that comes during start-up waits in the pipe until the window runs.
    kv::TerminationSignals terminationSignals;
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    QGuiApplication::setApplicationDisplayName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelvore.Kvvelmoria"));
    kv::Translations::installChinese(application);
    kv::Accessibility::install();

    kv::LinuxApplication app;
    kv::DBusAutomation automation;
    kv::DesktopOpener desktop;
    kv::PictureLoader pictureLoader;
    kv::MainWindow window({app, automation, desktop, pictureLoader, kv::AnsiCodePage::system()});
    app.setOnEnd([&window] { window.hide(); });
    QObject::connect(&terminationSignals, &kv::TerminationSignals::received, &window, [&window] { window.endProgram(); });
    QObject::connect(window.browserPane(), &kv::BrowserPane::engineCreated, &window, [&engine] { engine.engineStarted(); });
#ifdef KV_STARTUP_TRACE
    kv::traceMark("window-built");
    kv::traceStartup(&window, window.browserPane());
#endif

    window.load();
    if (window.hasEnded())
        return 0;
    if (automation.busWasSilent())
        kv::DBusAutomation::forgetSessionBus();
    window.showCentred();
#ifdef KV_STARTUP_TRACE
    kv::traceMark("shown");
#endif
    return QApplication::exec();
}
