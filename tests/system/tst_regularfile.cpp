// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kv::RegularFile;
using Status = RegularFile::Status;

// Checks how files are opened and read under a size bound, against real files, links, a FIFO and a
// folder in a temporary directory. The fixtures are made once before the tests and then shared, so
// a test that changed one would affect those after it. Bounded reading is table-driven: one slot
// supplies paths with the expected status, errno and contents, and its partner runs once per row.
// The remaining slots cover the open descriptor, files whose reported size is zero, and reading
// only the head of a file.
class TestRegularFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    void write(const QString &name, const QByteArray &data)
    {
        // The local QFile flushes and closes when it goes out of scope, so the bytes are on disk
        // before any test reads them.
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(data), data.size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        write(QStringLiteral("small"), "hello");
        write(QStringLiteral("empty"), QByteArray());
        // This and the next file straddle the bound of 100 that read() passes: 100 bytes must
        // still fit, 101 must not.
        write(QStringLiteral("exact"), QByteArray(100, 'x'));
        write(QStringLiteral("over"), QByteArray(101, 'x'));
        QVERIFY(QFile::link(path(QStringLiteral("small")), path(QStringLiteral("link"))));
        // The target is never created, so the link itself exists but following it fails.
        QVERIFY(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling"))));
        // A plain blocking read-only open of a FIFO waits for a writer, and none ever comes here,
        // so such an open would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600) == 0);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    }

    // Every kind of thing that can stand where a file is expected; none may block, and each
    // failure says why in errno.
    void read_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("contents");

        // The status goes in as an int because the streamed type has to match the column's
        // declared type.
        const auto row = [&](const char *name, const QString &file, Status status, int error, const QByteArray &contents) {
            QTest::newRow(name) << file << int(status) << error << contents;
        };
        row("regular", path(QStringLiteral("small")), Status::Ok, 0, "hello");
        row("empty", path(QStringLiteral("empty")), Status::Ok, 0, QByteArray());
        row("exactly the bound", path(QStringLiteral("exact")), Status::Ok, 0, QByteArray(100, 'x'));
        row("a link to a regular file", path(QStringLiteral("link")), Status::Ok, 0, "hello");
        row("one byte over the bound", path(QStringLiteral("over")), Status::TooLarge, EFBIG, QByteArray());
        row("missing", path(QStringLiteral("nothing")), Status::Missing, ENOENT, QByteArray());
        // The parent is a regular file, so path lookup fails with ENOTDIR rather than ENOENT; both
        // count as Missing.
        row("below a file", path(QStringLiteral("small/inside")), Status::Missing, ENOTDIR, QByteArray());
        row("dangling link", path(QStringLiteral("dangling")), Status::Missing, ENOENT, QByteArray());
        row("empty name", QString(), Status::Missing, ENOENT, QByteArray());
        row("FIFO without a writer", path(QStringLiteral("fifo")), Status::NotRegular, EINVAL, QByteArray());
        row("device", QStringLiteral("/dev/zero"), Status::NotRegular, EINVAL, QByteArray());
        row("folder", path(QStringLiteral("folder")), Status::NotRegular, EISDIR, QByteArray());
    }

    void read()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(QByteArray, contents);

        // Starts non-empty so that a failed read which left the buffer alone would not match the
        // empty contents expected.
        QByteArray got = "stale";
        errno = 0;
        const Status result = RegularFile::read(file, 100, &got);
        // Saved at once, since the comparisons below may make calls that change errno.
        const int err = errno;
        QCOMPARE(int(result), status);
        QCOMPARE(got, contents);
        if (result != Status::Ok)
            QCOMPARE(err, error);
    }

    void openGivesABlockingDescriptorAndTheStatus()
    {
        Status status = Status::Unreadable;
        struct stat st = {};
        const kv::UniqueFd fd = RegularFile::open(path(QStringLiteral("small")), 100, &status, &st);
        QVERIFY(fd.valid());
        QCOMPARE(status, Status::Ok);
        QCOMPARE(qint64(st.st_size), 5);
        QCOMPARE(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);

        // A refused file still tells what it was.
        const kv::UniqueFd none = RegularFile::open(path(QStringLiteral("folder")), 100, &status, &st);
        QVERIFY(!none.valid());
        QCOMPARE(status, Status::NotRegular);
        QVERIFY(S_ISDIR(st.st_mode));
    }

    // Files of /proc say they are empty; they are read up to the bound all the same.
    void sizelessFilesAreReadToTheBound()
    {
        QByteArray got;
        QCOMPARE(RegularFile::read(QStringLiteral("/proc/self/status"), 1 << 20, &got), Status::Ok);
        QVERIFY(got.contains("Pid:"));
        // The size reported is no help here, so exceeding 10 bytes can only show while reading;
        // the text from the previous call must also be gone.
        QCOMPARE(RegularFile::read(QStringLiteral("/proc/self/status"), 10, &got), Status::TooLarge);
        QVERIFY(got.isEmpty());
    }

    void readStartTakesTheHeadOfAnySize()
    {
        const QString big = path(QStringLiteral("sparse"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("#!/bin/sh\n") == 10);
        // Grows the 10 bytes to 4 GiB without writing them; the cast comes before the shift
        // because 1 << 32 overflows an int.
        QVERIFY(file.resize(qint64(1) << 32));
        file.close();

        QByteArray head;
        QCOMPARE(RegularFile::readStart(big, 4, &head), Status::Ok);
        QCOMPARE(head, QByteArray("#!/b"));
        // A limit above the file's length is no error: 4096 asked of 5 bytes gives those 5.
        QCOMPARE(RegularFile::readStart(path(QStringLiteral("small")), 4096, &head), Status::Ok);
        QCOMPARE(head, QByteArray("hello"));
        QCOMPARE(RegularFile::readStart(path(QStringLiteral("fifo")), 4096, &head), Status::NotRegular);
        QVERIFY(head.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
