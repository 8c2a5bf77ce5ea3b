// GetIniKey on the seven-button config.ini and on a 1 MB file. Every read goes to the file;
// the "changed" benchmarks rewrite the file between reads and fail if a read is stale.

#include "settings/ansicodepage.h"
#include "settings/cinifile.h"
#include "settings/privateprofile.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

using namespace kv;

namespace {

// Writes ini files into one temporary folder, then times lookups of link in [Button7]. That
// section comes last in each file, so a search from the top passes the others first. Benchmarks
// with fixed content write their file before the loop, and those calling GetIniKey share readLoop;
// the two that change the file do so inside the timed loop. A wrong value from GetIniKey ends that
// benchmark through SkipWithError. The folder is made at first use and removed with its files at
// exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A failed open or short write aborts the whole run, since timings on an incomplete file would
// mean nothing. The QFile is closed, and its buffer flushed, as the function returns, so the
// caller can read the path at once.
QString writeFile(const QString &name, const QByteArray &text)
{
    const QString path = folder().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        std::abort();
    return path;
}

// Only the seventh link varies, so two values of equal length for link7 give files of equal size.
QByteArray buttonConfig(const QByteArray &link7)
{
    QByteArray s;
    for (int i = 1; i <= 7; ++i)
        s += "[Button" + QByteArray::number(i) + "]\r\nimg=./pics/b" + QByteArray::number(i) + ".bmp\r\nlink="
             + (i == 7 ? link7 : "http://bbs.kelvore.example/forum-" + QByteArray::number(i) + ".html") + "\r\n\r\n";
    return s;
}

// About 1 MB: many sections of a few keys; the key asked for is in the last section.
QByteArray largeFile()
{
    QByteArray s;
    s.reserve(1 << 20);
    int n = 0;
    // The size is tested only between whole sections, so the text ends a little above 1,048,576
    // bytes.
    while (s.size() < (1 << 20)) {
        s += "[Section" + QByteArray::number(n) + "]\r\n";
        // Key names repeat in each section while the numbers run on: section 2 holds key0 to key3
        // with 8 to 11.
        for (int k = 0; k < 4; ++k)
            s += "key" + QByteArray::number(k) + "=some value of moderate length " + QByteArray::number(n * 4 + k) + "\r\n";
        ++n;
    }
    s += "[Button7]\r\nlink=http://last.example/\r\n";
    return s;
}

void readLoop(benchmark::State &state, const QString &path, const char *codePage, const QString &expected)
{
    const AnsiCodePage cp(codePage);
    CINIFile ini(cp);
    ini.setINIFileName(path);
    for (auto _ : state) {
        QString section = QStringLiteral("Button7"), key = QStringLiteral("link");
        QString value = ini.GetIniKey(section, key);
        // The comparison is inside the timed loop, so its cost counts with the read.
        if (value != expected) {
            state.SkipWithError("wrong value");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_GetIniKey_ButtonConfig(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("config.ini"), buttonConfig("http://www.kelvore.example/"));
    readLoop(state, path, "UTF-8", QStringLiteral("http://www.kelvore.example/"));
}
BENCHMARK(BM_GetIniKey_ButtonConfig);

// The text is plain ASCII, so the expected string is the same as under UTF-8 and only the code
// page differs.
void BM_GetIniKey_ButtonConfig_GBK(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("config-gbk.ini"), buttonConfig("http://www.kelvore.example/"));
    readLoop(state, path, "windows-936", QStringLiteral("http://www.kelvore.example/"));
}
BENCHMARK(BM_GetIniKey_ButtonConfig_GBK);

void BM_GetPrivateProfileStringA_ButtonConfig(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(writeFile(QStringLiteral("config-raw.ini"), buttonConfig("x")));
    const AnsiCodePage cp("UTF-8");
    char buf[1024];
    for (auto _ : state) {
        GetPrivateProfileStringA("Button7", "link", "", buf, sizeof buf, path.constData(), cp);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_GetPrivateProfileStringA_ButtonConfig);

void BM_GetIniKey_1MB(benchmark::State &state)
{
    const QByteArray text = largeFile();
    const QString path = writeFile(QStringLiteral("large.ini"), text);
    readLoop(state, path, "UTF-8", QStringLiteral("http://last.example/"));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_GetIniKey_1MB)->Unit(benchmark::kMillisecond);

// The file is replaced behind the reader's back by another writer, with a value of the same
// length; the very next read must see it.
void BM_GetIniKey_ChangedFileSeen(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("changing.ini"), buttonConfig("value-0"));
    const AnsiCodePage cp("UTF-8");
    CINIFile ini(cp);
    ini.setINIFileName(path);
    int round = 0;
    for (auto _ : state) {
        // The remainder keeps the number to one digit and so the file's length constant: rounds 9,
        // 10 and 11 write value-9, value-0 and value-1. Neighbouring rounds always differ, and the
        // first writes value-1 over value-0, so a stale read cannot match.
        const QByteArray next = "value-" + QByteArray::number(++round % 10);
        writeFile(QStringLiteral("changing.ini"), buttonConfig(next));
        QString section = QStringLiteral("Button7"), key = QStringLiteral("link");
        if (ini.GetIniKey(section, key) != QString::fromLatin1(next)) {
            state.SkipWithError("a read returned a stale value");
            break;
        }
    }
}
BENCHMARK(BM_GetIniKey_ChangedFileSeen);

// Write through the accessor (atomic replace with fsync), then read back.
void BM_WriteIniKeyThenRead(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("written.ini"), buttonConfig("start"));
    const AnsiCodePage cp("UTF-8");
    CINIFile ini(cp);
    ini.setINIFileName(path);
    int round = 0;
    for (auto _ : state) {
        QString section = QStringLiteral("Button7"), key = QStringLiteral("link");
        // The counter is not wrapped here, so each round's value is new and an earlier one cannot
        // pass the check.
        QString value = QStringLiteral("written-%1").arg(++round);
        ini.WriteIniKey(section, key, value);
        if (ini.GetIniKey(section, key) != value) {
            state.SkipWithError("a read after a write returned a stale value");
            break;
        }
    }
}
BENCHMARK(BM_WriteIniKeyThenRead);

} // namespace

BENCHMARK_MAIN();
