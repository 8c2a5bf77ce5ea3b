#include "platform/dbusautomation.h"
#include "platform/desktopshell.h"
#include "platform/linuxapplication.h"
#include "platform/qtpictureloader.h"
#include "settings/ansicodepage.h"
#include "ui/frmsetwindow.h"
#include "ui/translations.h"

#include <QApplication>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace {

// The pane shows plain community pages: software compositing, both in the engine and in
// Qt Quick under the view, starts the page sooner and keeps the GL driver out of the
// processes (see bench/README.md for the figures).
const QByteArrayList EngineSwitches = {QByteArrayLiteral("--disable-gpu")};

// The engine takes its switches from QTWEBENGINE_CHROMIUM_FLAGS when that is set, and
// otherwise from the arguments after --webEngineArgs. Ours go first, so a user's own win.
std::vector<char *> withEngineSwitches(int argc, char *argv[], QByteArrayList &storage)
{
    const char *const flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
    std::vector<char *> args(argv, argv + argc);
    if (qEnvironmentVariableIsSet(flagsVariable)) {
        qputenv(flagsVariable, EngineSwitches.join(' ') + ' ' + qgetenv(flagsVariable));
    } else {
        storage = EngineSwitches;
        storage.prepend(QByteArrayLiteral("--webEngineArgs"));
        auto at = std::find_if(args.begin(), args.end(),
                               [](const char *a) { return qstrcmp(a, "--webEngineArgs") == 0; });
        if (at == args.end())
            at = args.insert(at, storage[0].data());
        std::vector<char *> ours;
        for (qsizetype i = 1; i < storage.size(); ++i)
            ours.push_back(storage[i].data());
        args.insert(at + 1, ours.begin(), ours.end());
    }
    args.push_back(nullptr);
    return args;
}

} // namespace

#ifdef KV_STARTUP_TRACE
#include "ui/webpage.h"
#include "ui/webpane.h"

#include <cstdio>
#include <ctime>

namespace {

// Benchmark builds only: when the first page has loaded, on the clock the benchmark reads.
void traceFirstLoad(kv::WebPane *pane)
{
    QObject::connect(pane, &kv::WebPane::engineCreated, pane, [pane] {
        QObject::connect(
            pane->page(), &QWebEnginePage::loadFinished, pane,
            [](bool ok) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::fprintf(stderr, "kvtrace loaded %s %lld\n", ok ? "ok" : "failed",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stderr);
            },
            Qt::SingleShotConnection);
    });
}

} // namespace
#endif

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QByteArrayList switchStorage;
    std::vector<char *> args = withEngineSwitches(argc, argv, switchStorage);
    int argCount = static_cast<int>(args.size()) - 1;
    QApplication application(argCount, args.data());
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
    traceFirstLoad(window.webMain());
#endif

    window.load();
    if (window.hasEnded())
        return 0;
    window.showCentred();
    return QApplication::exec();
}
