// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/browsermoduleloader.h"
#include "app/commandline.h"
#include "app/displayguard.h"
#include "app/engineoptions.h"
#include "app/useskincommand.h"
#include "gui/accessibility.h"
#include "core/profilecheck.h"
#include "core/launchguard.h"
#include "gui/browserpanehost.h"
#include "gui/mainwindow.h"
#include "gui/pictureloader.h"
#include "gui/translations.h"
#include "platform/dbusautomation.h"
#include "platform/desktoplauncher.h"
#include "platform/desktopopener.h"
#include "platform/linuxapplication.h"
#include "platform/terminationsignals.h"
#include "settings/ansicodepage.h"
#include "skins/skinuse.h"
#include "system/userhome.h"

#ifdef KV_STARTUP_TRACE
#include "app/startuptrace.h"
#endif

#include <QApplication>

#include <cstdio>
#include <unistd.h>
#include <QProcessEnvironment>

int main(int argc, char *argv[])
{
#ifdef KV_STARTUP_TRACE
    kv::traceMark("main");
#endif
    // Without a usable HOME (unset, relative), the home is the password database's, for the
    // program's own paths and Qt's alike: nothing is made at the root of the file system or
    // relative to wherever the program was started.
    kv::UserHome::settleEnvironment();
    const kv::CommandLine commandLine(argc, argv);
    if (const auto status = commandLine.answer())
        return *status;
    // Handing a skin to the players needs no window, lock or announcement.
    if (const auto skinFile = commandLine.skinFile())
        return kv::runUseSkinCommand(argc, argv, *skinFile);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A session bus that does not answer at all is forgotten while no thread runs yet: the
    // environment may change only now. The launch announcement then fails at once.
    if (!kv::DBusAutomation::sessionBusAnswers())
        kv::DBusAutomation::forgetSessionBus();
    // Taken before the engine options change the environment: what the panel starts gets it.
    const QProcessEnvironment userEnvironment = QProcessEnvironment::systemEnvironment();
    kv::EngineOptions engine(argc, argv);

    // What the load handler waits for is started now, while QApplication and the window are
    // made: the single-instance guard's answer and, in the only instance, the notification
    // component's bus connection (a component the bus starts on demand is started now too).
    // The handler then asks and announces as before. Threads may run from here on. Without
    // any display the program ends as QApplication starts, and starts nothing on the bus.
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    kv::LinuxApplication app(kv::ProfileCheck::storageFolder());
    kv::DBusAutomation automation;
    const bool displayNamed = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (app.claimInstanceAhead() && displayNamed)
        automation.prepare(kv::LaunchGuard::notifierClass);

#ifdef KV_STARTUP_TRACE
    kv::traceMark("prepared");
#endif
    kv::DisplayGuard::watchPlatformStart();
    QApplication application(engine.argc(), engine.argv());
    kv::DisplayGuard::endWatch();
#ifdef KV_STARTUP_TRACE
    kv::traceMark("application");
#endif
    // A logout, Ctrl+C or a closed terminal end the program as its exit button does; one
    // that comes during start-up waits in the pipe until the window runs.
    kv::TerminationSignals terminationSignals;
    QGuiApplication::setApplicationDisplayName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelvore.Kvvelmoria"));
    kv::Translations::installChinese(application);
    kv::Accessibility::install();

    kv::DesktopOpener desktop;
    const kv::DesktopLauncher launcher(userEnvironment);
    kv::PictureLoader pictureLoader;
    // Outlives the window: a finished download's notice may hand a skin to the players.
    const std::unique_ptr<kv::SkinUse> skins = kv::makeSkinUse();
    // Ends the program at once, after the window is gone (and with it the browser pane, whose
    // end waits until the logins are on disk), when a skin is still being handed to the
    // players: that work is abandoned whole rather than waited for, and what it works with is
    // then not destroyed under it.
    struct AbandonSkinWork
    {
        int status = 0;
        ~AbandonSkinWork()
        {
            if (kv::skinUseUnderWay()) {
                std::fflush(nullptr);
                ::_exit(status);
            }
        }
    } abandonSkinWork;
    kv::MainWindow window({app, automation, desktop, pictureLoader, kv::AnsiCodePage::system()}, skins.get());
    window.setWebPaneFactory(&kv::BrowserModuleLoader::createPane);
    app.setOnEnd([&window] { window.hide(); });
    QObject::connect(&terminationSignals, &kv::TerminationSignals::received, &window, [&window] { window.endProgram(); });
#ifdef KV_STARTUP_TRACE
    kv::traceMark("window-built");
    kv::traceStartup(&window);
#endif

    window.load();
    if (window.hasEnded())
        return 0;
    window.showCentred();
#ifdef KV_STARTUP_TRACE
    kv::traceMark("shown");
#endif
    abandonSkinWork.status = QApplication::exec();
    return abandonSkinWork.status;
}
