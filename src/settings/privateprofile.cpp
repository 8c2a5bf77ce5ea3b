// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/privateprofile.h"

#include "settings/ansicodepage.h"
#include "settings/ansiscanner.h"
#include "settings/posixfile.h"
#include "settings/profiletext.h"
#include "settings/returnbuffer.h"
#include "settings/utf16text.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cerrno>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

const AnsiCodePage &utf8Page()
{
    static const AnsiCodePage page("UTF-8");
    return page;
}

// The text of a file as the model sees it. A UTF-16LE file is handled as UTF-8, and names and
// values cross between that and the caller's code page; any other file is taken as it is.
class FileText
{
public:
    FileText(const QByteArray &file, const AnsiCodePage &cp)
        : m_utf16(Utf16Text::hasSignature(file))
        , m_cp(cp)
    {
        if (m_utf16)
            m_text = Utf16Text::toUtf8(QByteArrayView(file).sliced(2));
        else
            m_text = file; // shares the data, no copy
    }

    bool isUtf16() const { return m_utf16; }
    const QByteArray &text() const { return m_text; }
    const AnsiCodePage &modelPage() const { return m_utf16 ? utf8Page() : m_cp; }

    // Caller's text to the model's; text from the model back to the caller's code page.
    QByteArray toModel(QByteArrayView ansi) const
    {
        if (!m_utf16 || m_cp.isUtf8())
            return ansi.toByteArray();
        return m_cp.fromAnsi(ansi).toUtf8();
    }
    QByteArray toAnsi(QByteArrayView text) const
    {
        return m_utf16 ? m_cp.toAnsi(Utf16Text::toString(text)) : text.toByteArray();
    }

private:
    bool m_utf16;
    const AnsiCodePage &m_cp;
    QByteArray m_text;
};

DWORD listFromModel(const FileText &file, const std::vector<QByteArrayView> &names, const ReturnBuffer &out)
{
    if (!file.isUtf16())
        return out.list(names);
    std::vector<QByteArray> ansi;
    ansi.reserve(names.size());
    for (const QByteArrayView n : names)
        ansi.push_back(file.toAnsi(n));
    return out.list(std::vector<QByteArrayView>(ansi.begin(), ansi.end()));
}

} // namespace

DWORD GetPrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpDefault,
                               char *lpReturnedString, DWORD nSize, const char *lpFileName,
                               const AnsiCodePage &codePage)
{
    if (!lpReturnedString || nSize == 0)
        return 0;
    const AnsiScanner scan(codePage);
    const ReturnBuffer out(lpReturnedString, nSize, scan);
    PosixFile::Contents contents;
    const bool haveFile = lpFileName && *lpFileName && PosixFile::read(lpFileName, contents) && contents.exists;

    // Trailing blanks of the default are not part of it, as on Windows.
    const QByteArrayView def = scan.trimTrailing(lpDefault ? lpDefault : "");
    const auto fallBack = [&] { return lpKeyName ? out.value(def) : out.defaultList(def); };

    if (!haveFile)
        return lpAppName ? fallBack() : out.list({});
    const FileText file(contents.data, codePage);
    contents.data = QByteArray(); // the file text keeps what it needs
    const ProfileText profile(file.text(), file.modelPage());

    if (!lpAppName)
        return listFromModel(file, profile.sectionNames(), out);

    const QByteArray app = file.toModel(scan.trim(lpAppName));
    const std::optional<ProfileText::Section> section = profile.findSection(profile.scan().trim(app));
    if (!section)
        return fallBack();
    if (!lpKeyName) {
        const std::vector<QByteArrayView> keys = profile.keyNames(*section);
        if (keys.empty())
            return fallBack();
        return listFromModel(file, keys, out);
    }
    const QByteArray key = file.toModel(scan.trim(lpKeyName));
    const auto entry = profile.findKey(*section, profile.scan().trim(key));
    if (!entry)
        return fallBack();
    const QByteArrayView value = profile.scan().unquote(entry->value);
    if (!file.isUtf16())
        return out.value(value);
    return out.value(file.toAnsi(value));
}

DWORD GetPrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpDefault,
                               char *lpReturnedString, DWORD nSize, const char *lpFileName)
{
    return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, lpFileName,
                                    AnsiCodePage::system());
}

BOOL WritePrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpString,
                                const char *lpFileName, const AnsiCodePage &codePage)
{
    // A request to flush the cache: there is none, and Windows answers FALSE when nothing was
    // flushed.
    if (!lpAppName && !lpKeyName && !lpString)
        return 0;
    if (!lpAppName || !lpFileName || !*lpFileName) {
        errno = EINVAL;
        return 0;
    }
    const AnsiScanner scan(codePage);
    if (lpKeyName && scan.trim(lpKeyName).isEmpty()) {
        errno = EINVAL;
        return 0;
    }

    const std::optional<QByteArray> target = PosixFile::resolveLinks(QByteArray(lpFileName));
    if (!target)
        return 0;
    const QByteArray base = target->mid(target->lastIndexOf('/') + 1);
    if (base.isEmpty() || base == "." || base == "..") {
        errno = EISDIR;
        return 0;
    }
    // The lock lives on the folder: the file itself is replaced by every write.
    const UniqueFd dir(PosixFile::openLockedFolder(PosixFile::folderOf(*target)));
    if (dir.get() < 0)
        return 0;

    PosixFile::Contents old;
    if (!PosixFile::read(target->constData(), old))
        return 0;
    if (old.exists && ::faccessat(AT_FDCWD, target->constData(), W_OK, AT_EACCESS) != 0)
        return 0; // a read-only file stays as it is, as on Windows

    const FileText file(old.data, codePage);
    const ProfileText profile(file.text(), file.modelPage());
    const QByteArray app = file.toModel(scan.trim(lpAppName));
    const std::optional<QByteArray> key =
        lpKeyName ? std::optional(file.toModel(scan.trim(lpKeyName))) : std::nullopt;
    const std::optional<QByteArray> value = lpString ? std::optional(file.toModel(lpString)) : std::nullopt;
    QByteArray updated = profile.edited(profile.scan().trim(app), key ? key->constData() : nullptr,
                                        value ? value->constData() : nullptr);
    // Readers skip a UTF-8 signature at the start of the text. Where the text itself now begins
    // with those bytes (a name that starts with U+FEFF), a signature in front keeps them part
    // of the first line.
    constexpr char Signature[] = "\xEF\xBB\xBF";
    if (file.modelPage().isUtf8() && !file.text().startsWith(Signature) && updated.startsWith(Signature))
        updated.prepend(Signature);
    // Likewise an ANSI text that now begins with the bytes FF FE (a name in the lines before
    // the first header) would be read back as UTF-16LE: an empty line in front keeps it ANSI.
    if (!file.isUtf16() && updated.startsWith(Utf16Text::Signature))
        updated.prepend(updated.contains("\r\n") ? "\r\n" : "\n");
    if (updated == file.text())
        return 1;
    if (file.isUtf16()) {
        // Back to UTF-16LE; an odd last byte that was no whole unit stays last.
        QByteArray bytes = Utf16Text::Signature + Utf16Text::toUtf16(updated);
        if (old.data.size() % 2 == 1)
            bytes += old.data.back();
        updated = std::move(bytes);
    }
    return PosixFile::replace(dir.get(), base, updated, old.exists ? &old.st : nullptr) ? 1 : 0;
}

BOOL WritePrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpString,
                                const char *lpFileName)
{
    return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName, AnsiCodePage::system());
}

} // namespace kv
