// SPDX-License-Identifier: GPL-3.0-or-later
// The button configuration loader: config.ini in the program folder, pictures and links.
#include "communityaddresses.h"
#include "fakeports.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;
using namespace kv::fakes;
using namespace Qt::StringLiterals;

namespace {

const QString BuiltIn = u"<built-in>"_s;

// A FakeWindow whose program folder is a real temporary folder.
struct Fixture
{
    QTemporaryDir dir;
    FakeWindow w;

    Fixture()
    {
        w.app.folder = dir.path();
    }

    const std::array<QString, 11> &links() const { return w.controller.buttonLinks(); }
    // Entries the loader must never write stay null: whatever it writes is at least the
    // empty text.
    bool othersUntouched() const
    {
        for (size_t i : {0u, 8u, 9u, 10u})
            if (!links()[i].isNull())
                return false;
        return true;
    }

    QString folder() const { return dir.path(); }

    bool writeConfig(const QByteArray &text) const
    {
        QFile f(dir.filePath(u"config.ini"_s));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

    // A real file the fake loader accepts as a picture.
    bool addPicture(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        w.pictures.pictures.insert(path);
        return true;
    }

    QString picture(int i) { return w.buttons.elements[i]->picturePath(); }
    bool hasPicture(int i) { return !w.buttons.elements[i]->picture.isNull(); }
    void run() { PanelControllerTestAccess::loadButtonConfig(w.controller); }

    QStringList loads() const { return w.journal.filter(QRegularExpression(u"^loadPicture:"_s)); }
};

} // namespace

class TestButtonConfig : public QObject
{
    Q_OBJECT
private slots:
    void withoutConfigIni();
    void imgPath_data();
    void imgPath();
    void nonPictureKeepsPictureAndStoresLink();
    void button7StoresLinkOnly();
    void hiddenButtonsGetPictures();
    void otherSectionsAndKeysHaveNoEffect();
    void linksTrimmedOfSpaces();
    void runningTwiceReadsTwice();
    void failingStepsDoNotStopTheRun_data();
    void failingStepsDoNotStopTheRun();
};

void TestButtonConfig::withoutConfigIni()
{
    Fixture f;
    f.run();

    QCOMPARE(f.w.window.title(), u"欢迎来到Winamp皮肤社区"_s);
    QCOMPARE(f.w.pane.navigations, QStringList{Community::HomePageUrl});
    // The title and the navigation come before any picture is loaded.
    QCOMPARE(f.w.journal.mid(0, 2), (QStringList{u"title:欢迎来到Winamp皮肤社区"_s, "navigate:" + Community::HomePageUrl}));
    QCOMPARE(f.loads(), QStringList(6, u"loadPicture:"_s));
    for (int i : {1, 2, 3, 4, 5, 6})
        QVERIFY2(!f.hasPicture(i), qPrintable(QString::number(i)));
    QCOMPARE(f.picture(10), BuiltIn);
    for (size_t i = 1; i <= 7; ++i) {
        QVERIFY(f.links()[i].isEmpty());
    }
    QVERIFY(f.othersUntouched());
}

void TestButtonConfig::imgPath_data()
{
    QTest::addColumn<QByteArray>("img");
    QTest::addColumn<QString>("path"); // <dir> stands for the program folder
    QTest::addColumn<bool>("isPicture");

    QTest::newRow("./ and a relative path") << QByteArray("./pics/b1.bmp") << u"<dir>/pics/b1.bmp"_s << true;
    QTest::newRow("spaces around the value") << QByteArray("   ./b1.bmp   ") << u"<dir>/b1.bmp"_s << true;
    QTest::newRow("quoted value keeps inner spaces") << QByteArray("\"  ./b1.bmp \"") << u"<dir>/b1.bmp"_s << true;
    QTest::newRow("every ./ replaced") << QByteArray("./a/./b1.bmp") << u"<dir>/a/<dir>/b1.bmp"_s << false;
    QTest::newRow("../ gets its ./ replaced too") << QByteArray("../b1.bmp") << u".<dir>/b1.bmp"_s << false;
    QTest::newRow("absolute path unchanged") << QByteArray("<dir>/abs.bmp") << u"<dir>/abs.bmp"_s << true;
    QTest::newRow("relative path without ./ unchanged") << QByteArray("pics/b1.bmp") << u"pics/b1.bmp"_s << false;
    QTest::newRow("backslash form is no match here") << QByteArray(".\\b1.bmp") << u".\\b1.bmp"_s << false;
    QTest::newRow("Chinese file name") << QString(u"./图片/按钮.bmp"_s).toUtf8() << u"<dir>/图片/按钮.bmp"_s << true;
}

void TestButtonConfig::imgPath()
{
    QFETCH(QByteArray, img);
    QFETCH(QString, path);
    QFETCH(bool, isPicture);

    Fixture f;
    const QByteArray dir = f.folder().toUtf8();
    path.replace(u"<dir>"_s, f.folder());
    QVERIFY(QDir(f.folder()).mkpath(u"pics"_s));
    QVERIFY(QDir(f.folder()).mkpath(u"图片"_s));
    if (isPicture)
        QVERIFY(f.addPicture(path));
    QVERIFY(f.writeConfig("[Button1]\nimg=" + img.replace("<dir>", dir) + "\nlink=L1\n"));

    f.run();

    QCOMPARE(f.loads().value(0), "loadPicture:" + path);
    QCOMPARE(f.picture(1), isPicture ? path : BuiltIn); // a failed load keeps the picture shown
    QCOMPARE(f.links()[1], u"L1"_s);
}

void TestButtonConfig::nonPictureKeepsPictureAndStoresLink()
{
    Fixture f;
    QFile text(f.dir.filePath(u"readme.txt"_s));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    QVERIFY(f.addPicture(f.dir.filePath(u"b3.bmp"_s)));
    QVERIFY(f.writeConfig("[Button2]\nimg=./readme.txt\nlink=L2\n[Button3]\nimg=./b3.bmp\nlink=L3\n"));

    f.run();

    QCOMPARE(f.picture(2), BuiltIn);
    QCOMPARE(f.links()[2], u"L2"_s);
    QCOMPARE(f.picture(3), f.dir.filePath(u"b3.bmp"_s));
    QCOMPARE(f.links()[3], u"L3"_s);
}

void TestButtonConfig::button7StoresLinkOnly()
{
    Fixture f;
    QVERIFY(f.addPicture(f.dir.filePath(u"b7.bmp"_s)));
    QVERIFY(f.writeConfig("[Button7]\nimg=./b7.bmp\nlink=L7\n"));

    f.run();

    QCOMPARE(f.loads().size(), 6); // buttons 1 to 6 only
    QVERIFY(!f.w.journal.contains("loadPicture:" + f.dir.filePath(u"b7.bmp"_s)));
    QCOMPARE(f.links()[7], u"L7"_s);
    QCOMPARE(f.picture(10), BuiltIn);
}

void TestButtonConfig::hiddenButtonsGetPictures()
{
    Fixture f;
    QByteArray ini;
    for (int i = 1; i <= 6; ++i) {
        QVERIFY(f.addPicture(f.dir.filePath(u"b%1.bmp"_s.arg(i))));
        ini += "[Button" + QByteArray::number(i) + "]\nimg=./b" + QByteArray::number(i) + ".bmp\n";
    }
    QVERIFY(f.writeConfig(ini));

    f.run();

    for (int i = 1; i <= 6; ++i)
        QCOMPARE(f.picture(i), f.dir.filePath(u"b%1.bmp"_s.arg(i)));
}

void TestButtonConfig::otherSectionsAndKeysHaveNoEffect()
{
    Fixture f;
    QVERIFY(f.addPicture(f.dir.filePath(u"x.bmp"_s)));
    QVERIFY(f.writeConfig("[Button0]\nimg=./x.bmp\nlink=L0\n"
                          "[Button8]\nimg=./x.bmp\nlink=L8\n"
                          "[Button10]\nimg=./x.bmp\nlink=L10\n"
                          "[Button01]\nimg=./x.bmp\nlink=L01\n"
                          "[Button 2]\nimg=./x.bmp\nlink=L 2\n"
                          "[Button3]\nimage=./x.bmp\nhref=L3\n"));

    f.run();

    for (int i : {1, 2, 3, 4, 5, 6})
        QVERIFY2(!f.hasPicture(i), qPrintable(QString::number(i)));
    QCOMPARE(f.picture(10), BuiltIn);
    for (size_t i = 1; i <= 7; ++i)
        QVERIFY(f.links()[i].isEmpty());
    QVERIFY(f.othersUntouched());
}

void TestButtonConfig::linksTrimmedOfSpaces()
{
    Fixture f;
    QVERIFY(f.writeConfig(QString(u"[Button1]\nlink=\"  http://bbs.example/  \"\n"
                                  "[Button2]\nlink=论坛 首页\n"
                                  "[Button3]\nlink=\"\tx\t\"\n"_s)
                              .toUtf8()));
    f.run();
    QCOMPARE(f.links()[1], u"http://bbs.example/"_s);
    QCOMPARE(f.links()[2], u"论坛 首页"_s);
    QCOMPARE(f.links()[3], u"\tx\t"_s);
}

void TestButtonConfig::runningTwiceReadsTwice()
{
    Fixture f;
    QVERIFY(f.addPicture(f.dir.filePath(u"first.bmp"_s)));
    QVERIFY(f.addPicture(f.dir.filePath(u"second.bmp"_s)));
    QVERIFY(f.writeConfig("[Button1]\nimg=./first.bmp\nlink=one\n[Button2]\nimg=./first.bmp\nlink=two\n"));
    f.run();
    QCOMPARE(f.picture(1), f.dir.filePath(u"first.bmp"_s));
    QCOMPARE(f.links()[2], u"two"_s);

    QVERIFY(f.writeConfig("[Button1]\nimg=./second.bmp\nlink=uno\n"));
    f.run();

    QCOMPARE(f.picture(1), f.dir.filePath(u"second.bmp"_s));
    QVERIFY(!f.hasPicture(2)); // no longer configured: cleared
    QCOMPARE(f.links()[1], u"uno"_s);
    QVERIFY(f.links()[2].isEmpty());
    QCOMPARE(f.w.pane.navigations, (QStringList{Community::HomePageUrl, Community::HomePageUrl}));
    QCOMPARE(f.w.journal.filter(u"title:"_s).size(), 2);
}

void TestButtonConfig::failingStepsDoNotStopTheRun_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("picture1"); // <dir> stands for the program folder
    QTest::addColumn<QString>("link1");

    QTest::newRow("title") << u"title"_s << u"<dir>/b1.bmp"_s << u"L1"_s;
    QTest::newRow("navigate") << u"navigate"_s << u"<dir>/b1.bmp"_s << u"L1"_s;
    QTest::newRow("picture loader") << u"loadPicture"_s << BuiltIn << u"L1"_s;
    // Without the program folder the path is not set and nothing is read: empty values.
    QTest::newRow("program folder") << u"programFolder"_s << QString() << QString();
}

void TestButtonConfig::failingStepsDoNotStopTheRun()
{
    QFETCH(QString, failing);
    QFETCH(QString, picture1);
    QFETCH(QString, link1);

    Fixture f;
    picture1.replace(u"<dir>"_s, f.folder());
    QVERIFY(f.addPicture(f.dir.filePath(u"b1.bmp"_s)));
    QVERIFY(f.writeConfig("[Button1]\nimg=./b1.bmp\nlink=L1\n[Button7]\nlink=L7\n"));
    f.w.failures.failing.insert(failing);

    f.run();

    QCOMPARE(f.picture(1), picture1);
    QCOMPARE(f.links()[1], link1);
    QCOMPARE(f.links()[7], link1.isEmpty() ? QString() : u"L7"_s);
    QCOMPARE(f.picture(10), BuiltIn);
}

QTEST_GUILESS_MAIN(TestButtonConfig)
#include "tst_buttonconfig.moc"
