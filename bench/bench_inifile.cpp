// SPDX-License-Identifier: GPL-3.0-or-later
// IniFile::value and GetPrivateProfileStringA on the seven-button config.ini and on large files,
// each against a bare open and read of the same file in the same run. Every read goes to the
// file; the "changed" benchmarks rewrite the file between reads and fail if a read is stale.
// At the end a summary prints the figures, the ratios to the bare reads and the cost per MB at
// several file sizes.

#include "settings/ansicodepage.h"
#include "settings/inifile.h"
#include "settings/privateprofile.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kv;

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeFile(const QString &name, const QByteArray &text)
{
    const QString path = folder().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        std::abort();
    return path;
}

QByteArray buttonConfig(const QByteArray &link7)
{
    QByteArray s;
    for (int i = 1; i <= 7; ++i)
        s += "[Button" + QByteArray::number(i) + "]\r\nimg=./pics/b" + QByteArray::number(i) + ".bmp\r\nlink="
             + (i == 7 ? link7 : "http://bbs.kelvore.example/forum-" + QByteArray::number(i) + ".html") + "\r\n\r\n";
    return s;
}

// About `bytes` long: many sections of a few keys; the key asked for is in the last section.
QByteArray largeFile(qsizetype bytes = 1 << 20)
{
    QByteArray s;
    s.reserve(bytes + 64);
    int n = 0;
    while (s.size() < bytes) {
        s += "[Section" + QByteArray::number(n) + "]\r\n";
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
    IniFile ini(cp);
    ini.setFileName(path);
    for (auto _ : state) {
        const QString section = QStringLiteral("Button7"), key = QStringLiteral("link");
        QString value = ini.value(section, key);
        if (value != expected) {
            state.SkipWithError("wrong value");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_IniFileValue_ButtonConfig(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("config.ini"), buttonConfig("http://www.kelvore.example/"));
    readLoop(state, path, "UTF-8", QStringLiteral("http://www.kelvore.example/"));
}
BENCHMARK(BM_IniFileValue_ButtonConfig);

void BM_IniFileValue_ButtonConfig_GBK(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("config-gbk.ini"), buttonConfig("http://www.kelvore.example/"));
    readLoop(state, path, "windows-936", QStringLiteral("http://www.kelvore.example/"));
}
BENCHMARK(BM_IniFileValue_ButtonConfig_GBK);

void rawRead(benchmark::State &state, const QByteArray &path, const char *expected)
{
    const AnsiCodePage cp("UTF-8");
    char buf[1024];
    for (auto _ : state) {
        GetPrivateProfileStringA("Button7", "link", "", buf, sizeof buf, path.constData(), cp);
        if (std::strcmp(buf, expected) != 0) {
            state.SkipWithError("wrong value");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
}

void BM_GetPrivateProfileStringA_ButtonConfig(benchmark::State &state)
{
    rawRead(state, QFile::encodeName(writeFile(QStringLiteral("config-raw.ini"), buttonConfig("x"))), "x");
}
BENCHMARK(BM_GetPrivateProfileStringA_ButtonConfig);

// open, read into a buffer made once, close: the least any read of the file costs.
void bareRead(benchmark::State &state, const QByteArray &path, qsizetype size)
{
    std::vector<char> buf(size_t(size) + 1);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, buf.data(), buf.size()) != size) {
            state.SkipWithError("bare read failed");
            break;
        }
        ::close(fd);
        benchmark::DoNotOptimize(buf.data());
    }
}

void BM_BareOpenRead_ButtonConfig(benchmark::State &state)
{
    const QByteArray text = buttonConfig("x");
    bareRead(state, QFile::encodeName(writeFile(QStringLiteral("config-raw.ini"), text)), text.size());
}
BENCHMARK(BM_BareOpenRead_ButtonConfig);

void BM_BareOpenRead_1MB(benchmark::State &state)
{
    const QByteArray text = largeFile();
    bareRead(state, QFile::encodeName(writeFile(QStringLiteral("large-raw.ini"), text)), text.size());
}
BENCHMARK(BM_BareOpenRead_1MB);

void BM_GetPrivateProfileStringA_1MB(benchmark::State &state)
{
    rawRead(state, QFile::encodeName(writeFile(QStringLiteral("large-raw.ini"), largeFile())), "http://last.example/");
}
BENCHMARK(BM_GetPrivateProfileStringA_1MB);

// The same lookup at several sizes, in KiB, with the bare read beside it: the cost per MB
// should stay flat.
void BM_BareOpenRead_Size(benchmark::State &state)
{
    const QByteArray text = largeFile(qsizetype(state.range(0)) << 10);
    bareRead(state, QFile::encodeName(writeFile(QStringLiteral("sized.ini"), text)), text.size());
}
BENCHMARK(BM_BareOpenRead_Size)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

void BM_GetPrivateProfileStringA_Size(benchmark::State &state)
{
    rawRead(state, QFile::encodeName(writeFile(QStringLiteral("sized.ini"), largeFile(qsizetype(state.range(0)) << 10))),
            "http://last.example/");
}
BENCHMARK(BM_GetPrivateProfileStringA_Size)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

void BM_IniFileValue_1MB(benchmark::State &state)
{
    const QByteArray text = largeFile();
    const QString path = writeFile(QStringLiteral("large.ini"), text);
    readLoop(state, path, "UTF-8", QStringLiteral("http://last.example/"));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_IniFileValue_1MB);

// The file is replaced behind the reader's back by another writer, with a value of the same
// length; the very next read must see it.
void BM_IniFileValue_ChangedFileSeen(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("changing.ini"), buttonConfig("value-0"));
    const AnsiCodePage cp("UTF-8");
    IniFile ini(cp);
    ini.setFileName(path);
    int round = 0;
    for (auto _ : state) {
        const QByteArray next = "value-" + QByteArray::number(++round % 10);
        writeFile(QStringLiteral("changing.ini"), buttonConfig(next));
        const QString section = QStringLiteral("Button7"), key = QStringLiteral("link");
        if (ini.value(section, key) != QString::fromLatin1(next)) {
            state.SkipWithError("a read returned a stale value");
            break;
        }
    }
}
BENCHMARK(BM_IniFileValue_ChangedFileSeen);

// Write through the accessor (atomic replace with fsync), then read back.
void BM_IniFileSetValueThenRead(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("written.ini"), buttonConfig("start"));
    const AnsiCodePage cp("UTF-8");
    IniFile ini(cp);
    ini.setFileName(path);
    int round = 0;
    for (auto _ : state) {
        const QString section = QStringLiteral("Button7"), key = QStringLiteral("link");
        const QString value = QStringLiteral("written-%1").arg(++round);
        ini.setValue(section, key, value);
        if (ini.value(section, key) != value) {
            state.SkipWithError("a read after a write returned a stale value");
            break;
        }
    }
}
BENCHMARK(BM_IniFileSetValueThenRead);

// Keeps the time per iteration of every run for the summary.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.error_occurred && r.iterations > 0)
                m_us[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }

    double us(const std::string &name) const
    {
        const auto it = m_us.find(name);
        return it == m_us.end() ? -1 : it->second;
    }

private:
    std::map<std::string, double> m_us;
};

void printSummary(const Collector &c)
{
    const auto line = [&](const char *what, const std::string &engine, const std::string &bare, double goal) {
        const double e = c.us(engine), b = c.us(bare);
        if (e < 0 || b < 0)
            return;
        std::printf("%-34s %9.1f us  (bare open+read %7.1f us, ratio %.2f; goal <= %.0f us)\n", what, e, b, e / b, goal);
    };
    std::printf("\nSummary, GetPrivateProfileStringA against a bare open+read of the same file:\n");
    line("7-button config", "BM_GetPrivateProfileStringA_ButtonConfig", "BM_BareOpenRead_ButtonConfig", 65);
    line("1 MB, key in the last section", "BM_GetPrivateProfileStringA_1MB", "BM_BareOpenRead_1MB", 140);
    std::printf("Cost per MB by file size (flat means linear):\n");
    for (const int kib : {64, 256, 1024, 4096}) {
        const std::string arg = "/" + std::to_string(kib);
        const double e = c.us("BM_GetPrivateProfileStringA_Size" + arg), b = c.us("BM_BareOpenRead_Size" + arg);
        if (e < 0 || b < 0)
            continue;
        std::printf("  %5d KiB: %8.1f us/MB  (bare %8.1f us/MB, ratio %.2f)\n", kib, e * 1024 / kib, b * 1024 / kib, e / b);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printSummary(collector);
    benchmark::Shutdown();
    return 0;
}
