// SPDX-License-Identifier: GPL-3.0-or-later
// What the program hands to the desktop goes to xdg-open with the environment the user started
// the program with, whatever the program's own environment holds by then. A stand-in xdg-open
// (first on the PATH given to it) records its argument and environment.
#include "platform/desktoplauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

class TestDesktopLauncher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void handedOverWithTheUsersEnvironment_data();
    void handedOverWithTheUsersEnvironment();

private:
    QTemporaryDir m_dir;
    QString m_record;
    QProcessEnvironment m_user;
};

void TestDesktopLauncher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    m_record = m_dir.filePath(QStringLiteral("record.txt"));
    QFile standIn(bin + QStringLiteral("/xdg-open"));
    QVERIFY(standIn.open(QIODevice::WriteOnly));
    standIn.write(QStringLiteral("#!/bin/sh\n{ printf 'url=%s\\n' \"$*\"; env; } > '%1.part' && mv '%1.part' '%1'\n")
                      .arg(m_record)
                      .toUtf8());
    standIn.close();
    QVERIFY(standIn.setPermissions(standIn.permissions() | QFile::ExeOwner));

    m_user = QProcessEnvironment::systemEnvironment();
    m_user.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + m_user.value(QStringLiteral("PATH")));
    m_user.insert(QStringLiteral("KV_TEST_MARK"), QStringLiteral("from-the-user"));
    m_user.remove(QStringLiteral("KV_TEST_PROGRAMS_OWN"));
    // QProcess looks the program up in this process's PATH; the program never changes it.
    qputenv("PATH", m_user.value(QStringLiteral("PATH")).toLocal8Bit());
}

void TestDesktopLauncher::handedOverWithTheUsersEnvironment_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("handedOver");

    QTest::newRow("web address") << QUrl(QStringLiteral("http://www.example.com/kelvore/outside.htm"))
                                 << "http://www.example.com/kelvore/outside.htm";
    QTest::newRow("secure web address") << QUrl(QStringLiteral("https://www.example.com/a?b=c#d"))
                                        << "https://www.example.com/a?b=c#d";
    QTest::newRow("downloaded file") << QUrl::fromLocalFile(QStringLiteral("/home/用户/下载/皮肤 1.wsz"))
                                     << "file:///home/%E7%94%A8%E6%88%B7/%E4%B8%8B%E8%BD%BD/%E7%9A%AE%E8%82%A4%201.wsz";
    QTest::newRow("its folder") << QUrl::fromLocalFile(QStringLiteral("/home/user/Downloads"))
                                << "file:///home/user/Downloads";
}

void TestDesktopLauncher::handedOverWithTheUsersEnvironment()
{
    QFETCH(QUrl, url);
    QFETCH(QString, handedOver);
    QFile::remove(m_record);

    const DesktopLauncher launcher(m_user);
    // The program's own setting, which stays with the program.
    qputenv("KV_TEST_PROGRAMS_OWN", "1");
    QVERIFY(QDesktopServices::openUrl(url));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 30000);

    QFile record(m_record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("url=") + handedOver);
    QVERIFY(lines.contains(QStringLiteral("KV_TEST_MARK=from-the-user")));
    QVERIFY(lines.filter(QStringLiteral("KV_TEST_PROGRAMS_OWN=")).isEmpty());
    qunsetenv("KV_TEST_PROGRAMS_OWN");
}

int main(int argc, char *argv[])
{
    // No display needed: the launcher only starts a program.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    TestDesktopLauncher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktoplauncher.moc"
