#include "app/engineoptions.h"
#include "platform/dbusautomation.h"
#include "platform/desktopshell.h"
#include "platform/linuxapplication.h"
#include "platform/qtpictureloader.h"
#include "settings/ansicodepage.h"
#include "ui/frmsetwindow.h"
#include "ui/translations.h"

#ifdef KV_STARTUP_TRACE
#include "app/startuptrace.h"
#endif

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kv::EngineOptions engine(argc, argv);
    QApplication application(engine.argc(), engine.argv());
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    QGuiApplication::setApplicationDisplayName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelvore.Kvvelmoria"));
    kv::Translations::installChinese(application);

    kv::LinuxApplication app;
    kv::DBusAutomation automation;
    kv::DesktopShell shell;
    kv::QtPictureLoader pictureLoader;
    kv::FrmSetWindow window({app, automation, shell, pictureLoader, kv::AnsiCodePage::system()});
    app.setOnEnd([&window] { window.hide(); });
#ifdef KV_STARTUP_TRACE
    kv::traceFirstLoad(window.webMain());
#endif

    window.load();
    if (window.hasEnded())
        return 0;
    window.showCentred();
    return QApplication::exec();
}
