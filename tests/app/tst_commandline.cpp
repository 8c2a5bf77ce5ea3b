// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's command line: --help and --version answer and end, a wrong option or
// argument ends with a message and a non-zero status; none of them opens the window or
// announces a launch. Each case runs without a display, and again on the test's display with
// a real session bus whose component records any announcement.
#include "testbus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Display { None, Test };

} // namespace

Q_DECLARE_METATYPE(Display)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answeredWithoutThePanel_data();
    void answeredWithoutThePanel();
};

void TestCommandLine::answeredWithoutThePanel_data()
{
    QTest::addColumn<Display>("display");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    const QString help = QStringLiteral("用法：kvvelmoria [选项]");
    const QString version = QStringLiteral("kvvelmoria " KV_VERSION "\n");
    const QString again = QStringLiteral("kvvelmoria --help");
    for (const Display display : {Display::None, Display::Test}) {
        const char *where = display == Display::None ? "no display" : "display";
        const auto row = [where](const char *name) -> QTestData & { return QTest::addRow("%s, %s", where, name); };
        row("--help") << display << QStringList{"--help"} << 0 << help << QString();
        row("-h") << display << QStringList{"-h"} << 0 << help << QString();
        row("--version") << display << QStringList{"--version"} << 0 << version << QString();
        row("-v") << display << QStringList{"-v"} << 0 << version << QString();
        row("Qt's own option passes") << display << QStringList{"-style", "fusion", "--version"} << 0 << version
                                      << QString();
        row("the engine's arguments pass")
            << display << QStringList{"--version", "--webEngineArgs", "--no-such-switch"} << 0 << version << QString();
        row("unknown long option") << display << QStringList{"--frobnicate"} << 2 << QString()
                                   << QStringLiteral("'frobnicate'");
        row("unknown short option") << display << QStringList{"-x"} << 2 << QString() << QStringLiteral("'x'");
        row("unknown option beside --help") << display << QStringList{"--help", "--frobnicate"} << 2 << QString()
                                            << again;
        row("Qt's option without its value") << display << QStringList{"-platform"} << 2 << QString() << again;
        row("an argument") << display << QStringList{"skin.wsz"} << 2 << QString() << QStringLiteral("“skin.wsz”");
    }
}

void TestCommandLine::answeredWithoutThePanel()
{
    QFETCH(Display, display);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, error);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CTest gives the test a display of its own (tests/support/testsession.py).
    if (display == Display::Test)
        QVERIFY2(environment.contains(QStringLiteral("DISPLAY")), "no test display: run through ctest");
    if (display == Display::None) {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
    }
    TestBus bus;
    QVERIFY(!bus.address().isEmpty());
    QTemporaryDir home;
    QVERIFY(home.isValid());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KV_PROGRAM_PATH), arguments);
    QVERIFY(program.waitForStarted(30000));
    // A panel that ran would keep its window open: the program must end by itself.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    if (output.isEmpty())
        QCOMPARE(out, QString());
    else
        QVERIFY2(out.startsWith(output), qPrintable(out));
    if (error.isEmpty())
        QCOMPARE(err, QString());
    else
        QVERIFY2(err.startsWith(QStringLiteral("kvvelmoria: ")) && err.contains(error), qPrintable(err));
    // The help names every option the program has.
    if (arguments == QStringList{"--help"}) {
        for (const char *option : {"-h, --help", "-v, --version"})
            QVERIFY2(out.contains(QLatin1String(option)), option);
    }
    QVERIFY(bus.recordedCalls().isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
