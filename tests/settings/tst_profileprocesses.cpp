// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifixture.h"
#include "testseed.h"

#include "settings/privateprofile.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kv;
using namespace kv::testing;

namespace {

QString helper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/profilewriter");
}

// Large enough that a write in place would be seen half done.
QByteArray paddedFile(const QByteArray &counter)
{
    QByteArray s = "; kept byte for byte\r\n[Pad]\r\n";
    for (int i = 0; i < 3000; ++i)
        s += "pad" + QByteArray::number(i) + " = " + QByteArray(24, char('a' + i % 26)) + "\r\n";
    s += "\r\n[State]\r\ncounter=" + counter + "\r\n\r\n[End]\r\nmark=end\r\n";
    return s;
}

// The counter when the text is a complete version of the padded file, else -1.
long completeVersion(const QByteArray &text)
{
    static const QRegularExpression counter(QStringLiteral("\r\n\\[State\\]\r\ncounter=(\\d+)\r\n"));
    const auto m = counter.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return -1;
    return text == paddedFile(m.captured(1).toLatin1()) ? m.captured(1).toLong() : -1;
}

} // namespace

class TestProfileProcesses : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeFile();
    void concurrentWritersLoseNothing();
};

// A writer killed at random moments leaves the old or the new file, never a torn or empty
// one; readers running meanwhile always see a whole file too. The moments come from a printed
// seed.
void TestProfileProcesses::killedWriterLeavesWholeFile()
{
    QRandomGenerator killPoints = seededRandom();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("crash.ini");
    QVERIFY(putFile(path, paddedFile("0")));

    int readsDuringWrites = 0;
    for (int round = 0; round < 20; ++round) {
        QProcess writer;
        writer.start(helper(), {"counter", path, "100000"});
        QVERIFY(writer.waitForStarted());
        // Read until the writer has replaced the file once, then a random number of times more,
        // so that the kill lands at a random point of its series of writes.
        const long before = completeVersion(fileBytes(path));
        int extra = int(killPoints.bounded(40));
        while (writer.state() == QProcess::Running) {
            const long seen = completeVersion(fileBytes(path));
            QVERIFY2(seen >= 0, "a reader saw an incomplete file");
            ++readsDuringWrites;
            if (seen != before && extra-- == 0)
                break;
        }
        writer.kill(); // SIGKILL
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const long now = completeVersion(fileBytes(path));
        QVERIFY2(now >= 0, qPrintable(QStringLiteral("torn file after kill in round %1").arg(round)));
    }
    QVERIFY(readsDuringWrites > 0);

    // A writer that runs to its end leaves no temporary file behind, whatever its killed
    // predecessors left.
    QProcess finisher;
    finisher.start(helper(), {"counter", path, "3"});
    QVERIFY(finisher.waitForFinished(30000));
    QCOMPARE(finisher.exitCode(), 0);
    QCOMPARE(completeVersion(fileBytes(path)), 3L);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"crash.ini"});
}

// Two processes writing different keys of one section at the same time keep all their keys.
void TestProfileProcesses::concurrentWritersLoseNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shared.ini");
    QVERIFY(putFile(path, "; shared\n[Keys]\n"));

    constexpr int Count = 300;
    QProcess a, b;
    a.start(helper(), {"keys", path, "Keys", "a", QString::number(Count)});
    b.start(helper(), {"keys", path, "Keys", "b", QString::number(Count)});
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);

    const QByteArray file = QFile::encodeName(path);
    QStringList missing;
    for (const char *prefix : {"a", "b"}) {
        for (int i = 0; i < Count; ++i) {
            const QByteArray key = prefix + QByteArray::number(i);
            char buf[32];
            GetPrivateProfileStringA("Keys", key.constData(), "<lost>", buf, sizeof buf, file.constData(), utf8());
            if (QByteArray(buf) != "value-" + QByteArray::number(i))
                missing << QString::fromLatin1(key);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable("lost keys: " + missing.join(' ')));
    QCOMPARE(fileBytes(path).count('\n'), 2 + 2 * Count);
}

QTEST_GUILESS_MAIN(TestProfileProcesses)
#include "tst_profileprocesses.moc"
