// SPDX-License-Identifier: GPL-3.0-or-later
#include "skinquirks.h"

#include "rawarchives.h"
#include "skinzip.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <unicode/ucnv.h>

#include <vector>

using Verdict = kv::SkinInspection::Verdict;

namespace {

// Both folders have to exist on the machine that runs this. Without them filesOf() lists nothing
// and contents() returns no bytes, so the cases below would be built around empty skins.
const QString debian = QStringLiteral("/usr/share/audacious/Skins/Debian");
const QString refugee = QStringLiteral("/usr/share/audacious/Skins/Refugee");

QByteArray contents(const QString &path)
{
    // A file that can't be opened gives the same empty array as a file of 0 bytes; callers get no
    // separate error.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesOf(const QString &source)
{
    // Bare names without the folder, and plain files only: a source skin's subfolders are not
    // followed.
    return QDir(source).entryList(QDir::Files, QDir::Name);
}

// A source skin's files under a folder (bytes of the names given by name()).
QList<RawEntry> raw(const QString &source, const std::function<QByteArray(const QString &)> &name,
                    const QStringList &leaveOut = {})
{
    QList<RawEntry> entries;
    for (const QString &file : filesOf(source)) {
        // Leaving out goes by the part before the first dot, case-sensitively: "pledit" drops
        // pledit.txt and "nums_ex" drops nums_ex.bmp.
        if (!leaveOut.contains(file.section(QLatin1Char('.'), 0, 0)))
            entries << RawEntry{name(file), contents(QDir(source).filePath(file))};
    }
    return entries;
}

QList<ZipEntry> zipped(const QString &source, const QString &prefix)
{
    QList<ZipEntry> entries;
    // The prefix is put before the name as it is, so it has to bring its own slash; an empty
    // prefix puts the files at the top of the archive.
    for (const QString &file : filesOf(source))
        entries << ZipEntry{prefix + file, contents(QDir(source).filePath(file)), ZipEntry::Kind::File, {}, false};
    return entries;
}

QByteArray asBitmap(const QByteArray &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Bytes that QImage can't decode give a null image, whose save fails, and the result is then
    // empty. The same input gives the same bitmap, which the "later" case relies on when it
    // converts the picture once for the expectation and once for the archive.
    QImage::fromData(picture).convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Builds the expected list of installed files. The leaveOut names are matched just as in raw(), so
// a case that passes the same names to both gets an expectation that fits its archive.
QStringList withFiles(const QString &source, const QStringList &more, const QStringList &leaveOut = {})
{
    QStringList names;
    for (const QString &file : filesOf(source)) {
        if (!leaveOut.contains(file.section(QLatin1Char('.'), 0, 0)))
            names << file;
    }
    // Sorted again after the extra names are added, since SkinQuirk::files is kept in sorted
    // order.
    return sorted(names << more);
}

std::function<QByteArray(const QString &)> under(const char *codePage, const QString &folder,
                                                 const QString &separator = QStringLiteral("/"))
{
    // The folder, separator and file name are encoded as one string. The lambda copies the
    // QStrings but only the pointer of codePage, which is why callers pass string literals: the
    // function may run long after under() has returned.
    return [=](const QString &file) { return encoded(codePage, folder + separator + file); };
}

} // namespace

QByteArray flatBitmap()
{
    // 1900 pixels of 3 bytes make rows of 5700 bytes, a multiple of 4 that needs no padding in a
    // BMP; 1800 rows come to 10,260,000 bytes.
    QImage image(1900, 1800, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // k stays between 0 and 3, so the colour parts stay within 0 to 255. At x = 950, y =
            // 450 it is (4 + 3) % 4 = 3, which gives the colour (120, 80, 110).
            const int k = ((y / 100) % 5 + x / 300) % 4;
            image.setPixelColor(x, y, QColor(40 * k, 80, 200 - 30 * k));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QByteArray encoded(const char *codePage, const QString &text)
{
    // UTF-8 needs no converter, so callers can name it like any other code page.
    if (qstrcmp(codePage, "UTF-8") == 0)
        return text.toUtf8();
    // ICU calls do nothing once status holds a failure, so the one check at the end covers both
    // opening and converting.
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(codePage, &status);
    // Four bytes for each UTF-16 unit and four to spare: 蓝色.wsz has 6 units and gets 28 bytes, of
    // which GBK fills 8.
    std::vector<char> out(size_t(text.size()) * 4 + 4);
    const int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                                           reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    ucnv_close(converter);
    // The length is passed along because the buffer is larger than the text. An unknown code page
    // ends here as an empty array.
    return U_SUCCESS(status) ? QByteArray(out.data(), length) : QByteArray();
}

QList<SkinQuirk> skinQuirks()
{
    // These bytes are read once, here, while the write functions run later, when the caller asks
    // for them. The lambdas therefore hold copies of the locals they need; debian and refugee are
    // namespace constants and need no capture.
    const QByteArray debianMain = contents(debian + QStringLiteral("/main.bmp"));
    const QByteArray refugeeMain = contents(refugee + QStringLiteral("/main.png"));
    const QByteArray readme = encoded("GBK", QStringLiteral("本皮肤来自某某皮肤站，更多皮肤请访问本站。\r\n"));
    QList<SkinQuirk> quirks;

    {
        SkinQuirk q(QStringLiteral("gbk"), QStringLiteral("GBK names without the UTF-8 flag, readmes beside that collide as UTF-8"), "蓝色经典.wsz", Verdict::Skin);
        // Only the readme inside the skin's folder is expected. The three written at the top of
        // the archive lie beside the skin and are not in the list.
        q.files = withFiles(debian, {QStringLiteral("皮肤说明.txt")});
        q.main = debianMain;
        q.players = true;
        q.write = [readme](const QString &path) {
            QList<RawEntry> entries{RawEntry{encoded("GBK", QStringLiteral("蓝色经典")), {}, true}};
            entries << raw(debian, under("GBK", QStringLiteral("蓝色经典")));
            entries << RawEntry{encoded("GBK", QStringLiteral("蓝色经典/皮肤说明.txt")), readme}
                    << RawEntry{encoded("GBK", QStringLiteral("说明.txt")), readme}
                    << RawEntry{encoded("GBK", QStringLiteral("介绍.txt")), readme}
                    << RawEntry{encoded("GBK", QStringLiteral("下载说明.txt")), readme};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        // 功, 許 and 蓋 end in 0x5C in Big5; Windows tools wrote backslashes.
        SkinQuirk q(QStringLiteral("big5"), QStringLiteral("Big5 names, trail bytes 0x5C, backslash separators"), "功夫.wsz", Verdict::Skin);
        q.files = withFiles(debian, {QStringLiteral("許可說明.txt")});
        q.main = debianMain;
        q.players = true;
        q.write = [readme](const QString &path) {
            QList<RawEntry> entries = raw(debian, under("Big5", QStringLiteral("功夫蓋世"), QStringLiteral("\\")));
            // The separator is the same byte as the second byte of 功, 蓋 and 許. A reader that
            // splits the path before decoding it cuts these characters in half; the expected
            // 許可說明.txt comes out only when decoding is done first.
            entries << RawEntry{encoded("Big5", QStringLiteral("功夫蓋世\\許可說明.txt")), readme};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("utf8"), QStringLiteral("UTF-8 names with the zip's flag"), "皮肤.wsz", Verdict::Skin);
        q.files = withFiles(refugee, {QStringLiteral("说明.txt")});
        q.main = refugeeMain;
        q.players = true;
        q.write = [readme](const QString &path) {
            QList<RawEntry> entries = raw(refugee, under("UTF-8", QStringLiteral("皮肤")));
            entries << RawEntry{QStringLiteral("皮肤/说明.txt").toUtf8(), readme};
            // 0x0800 is the bit of a zip entry's flags that declares its name to be UTF-8. It is
            // set on the plain ASCII file names too, because their folder is not ASCII.
            for (RawEntry &entry : entries)
                entry.flags = 0x0800;
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("unicodepath"), QStringLiteral("Info-ZIP Unicode path field over GBK names"), "skin.wsz", Verdict::Skin);
        // The expected name is the traditional spelling, which stands only in the Unicode field;
        // the GBK name bytes spell it 说明.txt. The list thus shows which of the two names was used.
        q.files = withFiles(debian, {QStringLiteral("說明.txt")});
        q.main = debianMain;
        q.players = false;
        q.write = [readme](const QString &path) {
            QList<RawEntry> entries = raw(debian, under("GBK", QStringLiteral("皮肤")));
            entries << RawEntry{encoded("GBK", QStringLiteral("皮肤/说明.txt")), readme};
            for (RawEntry &entry : entries) {
                // What the entry says its name is in Unicode: the traditional spelling.
                const bool isReadme = entry.name.endsWith(encoded("GBK", QStringLiteral("说明.txt")));
                // Everything after the slash is one of Debian's own file names, so Latin-1 is
                // enough. The search can't stop inside a Chinese character, as the second byte of
                // a GBK pair is never 0x2F: for 皮肤/main.bmp the slash is at 4 and mid(5) gives
                // main.bmp.
                const QString name = isReadme ? QStringLiteral("皮膚/說明.txt")
                                              : QStringLiteral("皮膚/") + QString::fromLatin1(entry.name.mid(entry.name.indexOf('/') + 1));
                // The raw name goes in as well because Info-ZIP's field carries a checksum of it.
                // The field has to be built after the name is final.
                entry.extra = unicodePathField(entry.name, name);
            }
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("sjis"), QStringLiteral("Shift-JIS names"), "sjis.wsz", Verdict::Skin);
        q.files = withFiles(debian, {QStringLiteral("説明書.txt")});
        q.main = debianMain;
        q.players = false;
        q.write = [readme](const QString &path) {
            QList<RawEntry> entries = raw(debian, under("Shift_JIS", QStringLiteral("スキン")));
            // Only the names are Shift-JIS; the readme's text stays GBK, so the content gives no
            // hint of the names' code page.
            entries << RawEntry{encoded("Shift_JIS", QStringLiteral("スキン/説明書.txt")), readme};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("cp437"), QStringLiteral("DOS code page 437 names"), "cafe.wsz", Verdict::Skin);
        q.files = withFiles(debian, {QStringLiteral("Léame.txt")});
        q.main = debianMain;
        q.players = false;
        q.write = [readme](const QString &path) {
            QList<RawEntry> entries = raw(debian, under("IBM437", QStringLiteral("Café")));
            // Café ends in the single byte 0x82 in code page 437. Before a slash that is not valid
            // UTF-8, so these names can't pass for UTF-8.
            entries << RawEntry{encoded("IBM437", QStringLiteral("Café/Léame.txt")), "readme"};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        // A repacked skin: Debian's, then another main picture under another case.
        SkinQuirk q(QStringLiteral("later"), QStringLiteral("main.bmp and MAIN.BMP: the later entry wins"), "later.wsz", Verdict::Skin);
        // MAIN.BMP is meant to replace main.bmp, not to stand beside it, so the list is the plain
        // Debian one.
        q.files = withFiles(debian, {});
        q.main = asBitmap(refugeeMain);
        q.players = true;
        q.write = [refugeeMain](const QString &path) {
            QList<RawEntry> entries = raw(debian, under("UTF-8", QStringLiteral("Debian")));
            // The order is the point of the case: this entry has to come after Debian's own
            // main.bmp. The folder's case differs too, so the two match only when the whole path
            // is compared without case.
            entries << RawEntry{"DEBIAN/MAIN.BMP", asBitmap(refugeeMain)};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("cases"), QStringLiteral("one folder in two cases: Skin/ and SKIN/"), "cases.wsz", Verdict::Skin);
        q.files = withFiles(debian, {});
        q.main = debianMain;
        q.players = true;
        q.write = [](const QString &path) {
            QList<RawEntry> entries;
            // Entries take turns: the first goes under Skin/, the second under SKIN/, and so on.
            // mid(4) cuts the four letters of the folder and keeps the slash. No file is written
            // twice, so the full list appears only when both folders are taken as one.
            int i = 0;
            for (const RawEntry &entry : raw(debian, under("UTF-8", QStringLiteral("Skin"))))
                entries << RawEntry{(i++ % 2 ? QByteArray("SKIN") : QByteArray("Skin")) + entry.name.mid(4), entry.data};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("deep"), QStringLiteral("the skin two folders deep, a site's readme and litter beside"), "deep.zip", Verdict::Skin);
        // Thumbs.db is written into the skin's own folder below but is not in this list, so it has
        // to be dropped on installing.
        q.files = withFiles(debian, {});
        q.main = debianMain;
        q.players = true;
        q.write = [readme](const QString &path) {
            QList<RawEntry> entries{RawEntry{encoded("GBK", QStringLiteral("更多皮肤请访问.txt")), readme},
                                    RawEntry{"__MACOSX/x/y/Debian/._main.bmp", "\x00\x05\x16\x07"}};
            entries << raw(debian, under("GBK", QStringLiteral("下载/皮肤/Debian")));
            entries << RawEntry{encoded("GBK", QStringLiteral("下载/皮肤/Debian/Thumbs.db")), "thumbs"};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("flat"), QStringLiteral("a 10 MB bitmap that packs 350 times"), "flat.wsz", Verdict::Skin);
        // The big bitmap is expected among the installed files: a high packing ratio alone is no
        // reason to refuse a skin.
        q.files = withFiles(debian, {QStringLiteral("background.bmp")});
        q.main = debianMain;
        q.players = false;
        q.write = [](const QString &path) {
            QList<RawEntry> entries = raw(debian, under("UTF-8", QStringLiteral("Debian")));
            entries << RawEntry{"Debian/background.bmp", flatBitmap()};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("gbkfile"), QStringLiteral("the download's own name in GBK bytes"), encoded("GBK", QStringLiteral("蓝色.wsz")), Verdict::Skin);
        // There is no folder in this archive, so the only name the skin could take is the
        // download's own, and that is not valid UTF-8. This is why fileName holds bytes and not a
        // QString.
        q.files = withFiles(refugee, {});
        q.main = refugeeMain;
        q.players = true;
        q.write = [](const QString &path) { return writeZip(path, zipped(refugee, {})); };
        quirks << q;
    }
    {
        // What Debian's unzip 6.0 (no -O, C.UTF-8) leaves of a GBK 蓝色.wsz in a pack: each
        // byte taken for code page 437 and written as ISO-8859-1, no valid UTF-8.
        SkinQuirk q(QStringLiteral("unzipname"), QStringLiteral("the download's own name as unzip mangles GBK"),
                    QByteArray("+\xc2+\xbd.wsz"), Verdict::Skin);
        q.files = withFiles(refugee, {});
        q.main = refugeeMain;
        q.write = [](const QString &path) { return writeZip(path, zipped(refugee, {})); };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("packfolders"), QStringLiteral("a pack: two skin folders"), "皮肤合集.zip", Verdict::Pack);
        // The skins are named after the inner folders, not after 合集 around them. The files and
        // main set below belong to the first of them, Debian.
        q.skins = {QStringLiteral("Debian"), QStringLiteral("Refugee")};
        q.files = withFiles(debian, {});
        q.main = debianMain;
        q.players = true;
        q.write = [](const QString &path) {
            return writeZip(path, zipped(debian, QStringLiteral("合集/Debian/")) + zipped(refugee, QStringLiteral("合集/Refugee/")));
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("packwsz"), QStringLiteral("a pack: .wsz files inside, a readme beside"), "合集.zip", Verdict::Pack);
        // The names come from the .wsz files: the second is 蓝色 although its files lie in a folder
        // called Debian. Refugee is first, so files and main are Refugee's.
        q.skins = {QStringLiteral("Refugee"), QStringLiteral("蓝色")};
        q.files = withFiles(refugee, {});
        q.main = refugeeMain;
        q.players = true;
        q.write = [readme](const QString &path) {
            // The inner archives need paths of their own while they are written; suffixes on the
            // target's path keep them from clashing with it.
            const QString a = path + QStringLiteral(".a"), b = path + QStringLiteral(".b");
            const bool ok = writeZip(a, zipped(refugee, {})) && writeZip(b, zipped(debian, QStringLiteral("Debian/")));
            const bool all = ok && writeRawZip(path, {RawEntry{"Refugee.wsz", contents(a)},
                                                      RawEntry{encoded("GBK", QStringLiteral("蓝色.wsz")), contents(b)},
                                                      RawEntry{encoded("GBK", QStringLiteral("说明.txt")), readme}});
            // Both helpers go whether or not the pack was written, and only after their bytes have
            // been read into it.
            QFile::remove(a);
            QFile::remove(b);
            return all;
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("wrapped"), QStringLiteral("a zip around one .wsz is that skin"), "download.zip", Verdict::Skin);
        // The verdict is Skin, yet a name is expected: the inner file's, Refugee, and not that of
        // download.zip.
        q.skins = {QStringLiteral("Refugee")};
        q.files = withFiles(refugee, {});
        q.main = refugeeMain;
        q.players = false;
        q.write = [](const QString &path) {
            const QString inner = path + QStringLiteral(".inner");
            const bool ok = writeZip(inner, zipped(refugee, {}))
                            && writeRawZip(path, {storedEntry("Refugee.wsz", contents(inner))});
            QFile::remove(inner);
            return ok;
        };
        quirks << q;
    }
    // Each extension goes with the libarchive names of its format and its compression filter. An
    // empty filter means that writeArchive() adds none, as 7z compresses by itself.
    const QList<std::pair<QString, std::pair<QByteArray, QByteArray>>> formats = {
        {QStringLiteral("7z"), {"7zip", {}}},
        {QStringLiteral("tar.gz"), {"gnutar", "gzip"}},
        {QStringLiteral("tar.bz2"), {"gnutar", "bzip2"}},
        {QStringLiteral("tar.xz"), {"gnutar", "xz"}},
    };
    for (const auto &[extension, format] : formats) {
        // The names come out as skin-tar.gz.zip and the like: the ending is wrong on purpose, so
        // the format has to be told from the content.
        SkinQuirk q(extension, QStringLiteral("a %1 archive under a .zip name").arg(extension), "skin-" + extension.toUtf8() + ".zip", Verdict::Skin);
        q.files = withFiles(refugee, {});
        q.main = refugeeMain;
        q.players = extension == QLatin1String("7z");
        // The init-capture gives the lambda its own copy: a structured binding can't be captured
        // by plain name before C++20, and the list it refers to is gone when the function returns.
        q.write = [format = format](const QString &path) {
            return writeArchive(path, zipped(refugee, QStringLiteral("Refugee/")), format.first, format.second);
        };
        quirks << q;
    }
    for (int version : {4, 5}) {
        SkinQuirk q(QStringLiteral("rar%1").arg(version), QStringLiteral("RAR %1, stored").arg(version), "skin" + QByteArray::number(version) + ".rar", Verdict::Skin);
        q.files = withFiles(debian, {});
        q.main = debianMain;
        q.players = true;
        q.write = [version](const QString &path) {
            // RAR 4 keeps the names in the machine's code page, RAR 5 in UTF-8.
            QList<RawEntry> entries{RawEntry{version == 4 ? encoded("GBK", QStringLiteral("蓝色")) : QByteArray("蓝色"), {}, true}};
            // Both versions are written with backslashes between folder and file, unlike most of
            // the zip cases.
            entries << raw(debian, under(version == 4 ? "GBK" : "UTF-8", QStringLiteral("蓝色"), QStringLiteral("\\")));
            return writeRar(path, entries, version);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("early"), QStringLiteral("an early skin without cbuttons, pledit and eqmain"), "early.wsz", Verdict::Skin);
        // The three names have to be the same here, in completed and in write: what the archive
        // lacks is not installed and has to come from the default skin.
        q.files = withFiles(debian, {}, {QStringLiteral("cbuttons"), QStringLiteral("pledit"), QStringLiteral("eqmain")});
        q.main = debianMain;
        q.completed = {QStringLiteral("cbuttons"), QStringLiteral("pledit"), QStringLiteral("eqmain")};
        q.players = true;
        q.write = [](const QString &path) {
            return writeRawZip(path, raw(debian, under("UTF-8", QStringLiteral("Early")),
                                         {QStringLiteral("cbuttons"), QStringLiteral("pledit"), QStringLiteral("eqmain")}));
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("numbers"), QStringLiteral("an early skin with numbers.bmp and a cbuttons.bmp of 0 bytes"), "numbers.wsz", Verdict::Skin);
        q.main = debianMain;
        q.completed = {QStringLiteral("cbuttons")};
        q.players = true;
        q.write = [](const QString &path) {
            // The digits' picture is taken out under its usual name and put back as NUMBERS.BMP.
            // completed names cbuttons but not nums_ex, so the renamed picture has to serve, while
            // a cbuttons.bmp of 0 bytes counts as missing.
            QList<RawEntry> entries = raw(debian, under("UTF-8", QStringLiteral("Numbers")), {QStringLiteral("nums_ex"), QStringLiteral("cbuttons")});
            entries << RawEntry{"Numbers/NUMBERS.BMP", contents(debian + QStringLiteral("/nums_ex.bmp"))}
                    << RawEntry{"Numbers/cbuttons.bmp", {}};
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("emptymain"), QStringLiteral("a main.bmp of 0 bytes"), "empty.wsz", Verdict::Unusable);
        q.write = [](const QString &path) {
            // The real main.bmp is left out first; otherwise the archive would hold two, as in the
            // "later" case. Unlike the empty cbuttons.bmp above, an empty main picture makes the
            // skin unusable.
            QList<RawEntry> entries = raw(debian, under("UTF-8", QStringLiteral("Skin")), {QStringLiteral("main")});
            return writeRawZip(path, entries << RawEntry{"Skin/main.bmp", {}});
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("pagemain"), QStringLiteral("a main.bmp that is a web page"), "page.wsz", Verdict::Unusable);
        q.write = [](const QString &path) {
            // The same shape as the case before, but with bytes present: looking at the size alone
            // would not find this one.
            return writeRawZip(path, raw(debian, under("UTF-8", QStringLiteral("Skin")), {QStringLiteral("main")})
                                         << RawEntry{"Skin/main.bmp", "<html><body>404</body></html>"});
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("modern"), QStringLiteral("a Winamp modern skin (.wal)"), "Modern.wal", Verdict::ModernSkin);
        q.write = [](const QString &path) {
            // There is no main.bmp at all, so it is the XML that tells a modern skin from an
            // archive without a skin.
            return writeRawZip(path, {RawEntry{"Modern/skin.xml", "<WinampAbstractionLayer version=\"0.8\"></WinampAbstractionLayer>"},
                                      RawEntry{"Modern/xml/player.xml", "<container id=\"main\"/>"},
                                      RawEntry{"Modern/png/player-bg.png", contents(refugee + QStringLiteral("/main.png"))}});
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("deflate64"), QStringLiteral("packed with Deflate64"), "d64.wsz", Verdict::UnknownMethod);
        q.write = [](const QString &path) {
            QList<RawEntry> entries = raw(debian, under("UTF-8", QStringLiteral("Skin")));
            // 9 is the zip format's number for Deflate64. It is set on all entries, so none is
            // left that could be read by another method.
            for (RawEntry &entry : entries)
                entry.method = 9;
            return writeRawZip(path, entries);
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("truncated"), QStringLiteral("a download cut short"), "cut.wsz", Verdict::Damaged);
        q.write = [](const QString &path) {
            const QString whole = path + QStringLiteral(".whole");
            const bool ok = writeZip(whole, zipped(refugee, QStringLiteral("Refugee/")));
            const QByteArray bytes = contents(whole);
            QFile::remove(whole);
            // Multiplying first matters in whole numbers: 100 bytes give 66, while 2 / 3 alone
            // would be 0. A zip's directory stands at its end, so the cut takes it away and leaves
            // the start looking like a zip.
            return ok && writeBytes(path, bytes.left(bytes.size() * 2 / 3));
        };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("page"), QStringLiteral("a web page saved under a skin's name"), "page.zip", Verdict::NotAnArchive);
        // Here the whole download is the page, so there is no archive to open; in "pagemain" the
        // archive is sound and only the picture is a page.
        q.write = [](const QString &path) { return writeBytes(path, "<html><body>下载地址已失效</body></html>"); };
        quirks << q;
    }
    {
        SkinQuirk q(QStringLiteral("noskin"), QStringLiteral("a zip of readmes"), "readme.zip", Verdict::NotASkin);
        q.write = [readme](const QString &path) {
            // The archive itself can be read, which sets this case apart from the damaged ones: it
            // just holds nothing of a skin.
            return writeRawZip(path, {RawEntry{encoded("GBK", QStringLiteral("说明.txt")), readme}});
        };
        quirks << q;
    }
    // Every case that installs is shown in the players.
    for (SkinQuirk &quirk : quirks)
        quirk.players = quirk.verdict == Verdict::Skin || quirk.verdict == Verdict::Pack;
    // By now players depends on the verdict alone, so a new case needs only the right verdict to
    // be shown.
    return quirks;
}
