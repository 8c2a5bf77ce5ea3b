// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target of the private-profile engine: arbitrary file contents, names, values and
// buffer sizes, in UTF-8 and in GBK, as ANSI files and as UTF-16LE files (any bytes after the
// signature, odd lengths and lone surrogates included). The text model is driven in memory
// first, then the public functions on a real file. Beyond the sanitizers' checks it asserts
// that the names and keys the model finds lie in the text and section they come from, that a
// read never writes past its buffer and always ends with a NUL, that a clean write reads back,
// and that a write keeps a UTF-16LE file UTF-16LE.

#include "settings/ansicodepage.h"
#include "settings/privateprofile.h"
#include "settings/profiletext.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

using namespace kv;

namespace {

const QByteArray &iniPath()
{
    static const QByteArray path = [] {
        QByteArray tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/kvfuzz-XXXXXX" : "/tmp/kvfuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        static QByteArray folder = tmpl;
        std::atexit([] {
            const QByteArray file = folder + "/fuzz.ini";
            const QByteArray tmp = folder + "/.fuzz.ini.kvtmp";
            ::unlink(file.constData());
            ::unlink(tmp.constData());
            ::rmdir(folder.constData());
        });
        return tmpl + "/fuzz.ini";
    }();
    return path;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

bool inside(QByteArrayView part, QByteArrayView whole)
{
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// Text the engine can store and give back unchanged: one line, whole characters of the code
// page, no syntax of its own.
bool clean(const std::string &s, const AnsiCodePage &cp)
{
    const QByteArray b = QByteArray::fromStdString(s);
    if (b.contains('\r') || b.contains('\n'))
        return false;
    return cp.toAnsi(cp.fromAnsi(b)) == b;
}

bool cleanName(const std::string &s, const AnsiCodePage &cp)
{
    const QByteArray t = QByteArray::fromStdString(s).trimmed();
    return clean(s, cp) && !t.isEmpty() && t[0] != ';' && t[0] != '[' && !t.contains('=') && !t.contains(']')
           && QByteArray::fromStdString(s) == QByteArray::fromStdString(s).replace('\v', ' ').replace('\f', ' ');
}

bool cleanValue(const std::string &s, const AnsiCodePage &cp)
{
    const QByteArray b = QByteArray::fromStdString(s);
    if (!clean(s, cp) || b != b.trimmed())
        return false;
    return b.isEmpty() || (b[0] != '"' && b[0] != '\'');
}

// Reads with a buffer of exactly nSize bytes on the heap, so that ASan sees any overrun.
std::string readBack(const char *section, const char *key, const char *def, DWORD nSize, const AnsiCodePage &cp)
{
    std::unique_ptr<char[]> buf(new char[nSize ? nSize : 1]);
    const DWORD ret = GetPrivateProfileStringA(section, key, def, nSize ? buf.get() : nullptr, nSize, iniPath().constData(), cp);
    if (nSize == 0) {
        check(ret == 0, "empty buffer gives 0");
        return {};
    }
    check(ret < nSize, "result fits the buffer");
    check(buf[ret] == '\0', "result ends with NUL");
    return std::string(buf.get(), ret);
}

QByteArray fileText()
{
    QByteArray text;
    if (FILE *f = std::fopen(iniPath().constData(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            text.append(chunk, qsizetype(n));
        std::fclose(f);
    }
    return text;
}

void deleteAll(const char *section, const char *key, const AnsiCodePage &cp)
{
    QByteArray before = fileText();
    for (;;) {
        check(WritePrivateProfileStringA(section, key, nullptr, iniPath().constData(), cp), "deletion succeeds");
        QByteArray after = fileText();
        if (after == before)
            return;
        before = std::move(after);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const AnsiCodePage utf8("UTF-8");
    static const AnsiCodePage gbk("windows-936");

    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    const AnsiCodePage &cp = (flags & 1) ? gbk : utf8;
    const bool nullSection = flags & 2;
    const bool nullKey = flags & 4;
    const bool nullValue = flags & 8;
    const bool utf16 = flags & 16;
    const DWORD nSize = in.ConsumeIntegralInRange<DWORD>(0, 300);
    const std::string section = in.ConsumeRandomLengthString(64);
    const std::string key = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRandomLengthString(200);
    const std::string content = in.ConsumeRemainingBytesAsString();

    const char *s = nullSection ? nullptr : section.c_str();
    const char *k = nullKey ? nullptr : key.c_str();
    const char *v = nullValue ? nullptr : value.c_str();

    // The model alone, in memory.
    {
        const QByteArray text = QByteArray::fromStdString(content);
        const ProfileText model(text, cp);
        for (const QByteArrayView n : model.sectionNames())
            check(inside(n, text), "names point into the text");
        if (s) {
            const QByteArrayView app = model.scan().trim(s);
            if (const auto sec = model.findSection(app)) {
                check(sec->body <= sec->end && sec->end <= text.size(), "section within the text");
                const QByteArrayView body = QByteArrayView(text).sliced(sec->body, sec->end - sec->body);
                const auto keys = model.keyNames(*sec);
                for (const QByteArrayView n : keys)
                    check(!n.isEmpty() && inside(n, body), "key names lie in their section");
                const QByteArrayView keyName = k ? model.scan().trim(k) : QByteArrayView();
                if (const auto entry = k ? model.findKey(*sec, keyName) : std::nullopt) {
                    check(inside(entry->name, body) && inside(entry->value, body), "a found key lies in its section");
                    check(model.scan().sameName(entry->name, keyName), "a found key has the name asked for");
                    check(std::any_of(keys.begin(), keys.end(), [&](QByteArrayView n) { return n.data() == entry->name.data(); }),
                          "a found key is among the key names");
                }
            }
            if (!k || !model.scan().trim(k).isEmpty()) {
                const QByteArray out = model.edited(app, k, v);
                const ProfileText after(out, cp);
                for (const QByteArrayView n : after.sectionNames())
                    check(inside(n, out), "names point into the edited text");
            }
        }
    }

    FILE *f = std::fopen(iniPath().constData(), "wb");
    if (!f)
        return 0;
    if (utf16)
        std::fwrite("\xFF\xFE", 1, 2, f);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);

    readBack(s, k, "def", nSize, cp);
    readBack(s, nullptr, nullptr, nSize, cp);
    readBack(nullptr, nullptr, "", nSize, cp);

    const bool written = WritePrivateProfileStringA(s, k, v, iniPath().constData(), cp);
    if (!written || !s)
        return 0;
    if (utf16) {
        const QByteArray after = fileText();
        check(after.startsWith("\xFF\xFE"), "a UTF-16LE file stays UTF-16LE");
        check(after.size() % 2 == (content.size() + 2) % 2, "an odd last byte stays");
    }

    // Only the first NUL-terminated part of each text reached the engine.
    const std::string sec(s), keyText(k ? k : ""), val(v ? v : "");
    if (!clean(sec, cp) || sec.find(']') != std::string::npos || QByteArray::fromStdString(sec).trimmed().startsWith(';'))
        return 0;
    if (!k) {
        // A deletion removes the first of duplicates: repeat it until nothing changes.
        deleteAll(s, nullptr, cp);
        check(readBack(s, nullptr, "gone", 64, cp) == "gone", "deleted section has no keys");
        return 0;
    }
    if (!cleanName(keyText, cp))
        return 0;
    if (!v) {
        deleteAll(s, k, cp);
        check(readBack(s, k, "gone", 512, cp) == "gone", "deleted key reads as default");
        return 0;
    }
    if (cleanValue(val, cp))
        check(readBack(s, k, "gone", 512, cp) == val, "written value reads back");
    return 0;
}
