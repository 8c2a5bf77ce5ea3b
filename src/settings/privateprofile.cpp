#include "privateprofile.h"

#include "ansicodepage.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Text scanning that steps over whole characters, so that a trail byte of a double-byte
// character is never taken for syntax.
class Scanner
{
public:
    explicit Scanner(const AnsiCodePage &cp) : m_cp(cp) {}

    int charAt(QByteArrayView s, qsizetype i) const
    {
        if (static_cast<unsigned char>(s[i]) < 0x80)
            return 1;
        return m_cp.charLength(s.data() + i, s.data() + s.size());
    }

    qsizetype find(QByteArrayView s, char c) const
    {
        for (qsizetype i = 0; i < s.size(); i += charAt(s, i))
            if (s[i] == c)
                return i;
        return -1;
    }

    QByteArrayView trim(QByteArrayView s) const
    {
        qsizetype a = 0;
        while (a < s.size() && isBlank(s[a]))
            ++a;
        qsizetype end = a;
        for (qsizetype i = a; i < s.size();) {
            const int n = charAt(s, i);
            if (n > 1 || !isBlank(s[i]))
                end = i + n;
            i += n;
        }
        return s.sliced(a, end - a);
    }

    QByteArrayView trimTrailing(QByteArrayView s) const
    {
        const QByteArrayView t = trim(s);
        return s.first(t.data() - s.data() + t.size());
    }

    // ASCII letters match regardless of case; every other character must match exactly.
    bool sameName(QByteArrayView a, QByteArrayView b) const
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size();) {
            const int n = charAt(a, i);
            if (n != charAt(b, i))
                return false;
            if (n == 1) {
                if (asciiLower(a[i]) != asciiLower(b[i]))
                    return false;
            } else if (a.sliced(i, n) != b.sliced(i, n)) {
                return false;
            }
            i += n;
        }
        return true;
    }

    // The longest prefix of whole characters that fits in max bytes.
    qsizetype fitting(QByteArrayView s, qsizetype max) const
    {
        qsizetype i = 0;
        while (i < s.size()) {
            const int n = charAt(s, i);
            if (i + n > max)
                break;
            i += n;
        }
        return i;
    }

    // One pair of matching quotes around a value is not part of it.
    QByteArrayView unquote(QByteArrayView v) const
    {
        if (v.size() < 2 || (v[0] != '"' && v[0] != '\''))
            return v;
        qsizetype last = 0;
        for (qsizetype i = 0; i < v.size(); i += charAt(v, i))
            last = i;
        if (last == v.size() - 1 && v[last] == v[0])
            return v.sliced(1, v.size() - 2);
        return v;
    }

private:
    const AnsiCodePage &m_cp;
};

struct Line
{
    enum Kind { Blank, Comment, Header, Entry, Other };
    qsizetype start = 0;
    qsizetype contentEnd = 0; // where the line terminator starts
    qsizetype end = 0;        // after the terminator
    Kind kind = Blank;
    QByteArrayView name;
    QByteArrayView value;
};

struct Section
{
    qsizetype header = -1; // -1: the lines before the first header
    qsizetype first = 0;   // first line after the header
    qsizetype end = 0;     // the next header, or the number of lines
};

// An INI text split into classified lines; views point into the text.
class Profile
{
public:
    Profile(QByteArrayView data, const AnsiCodePage &cp)
        : m_data(data)
        , m_scan(cp)
    {
        // Notepad's UTF-8 signature would hide the first header.
        if (cp.isUtf8() && data.startsWith("\xEF\xBB\xBF"))
            m_bodyStart = 3;
        qsizetype pos = m_bodyStart;
        while (pos < data.size()) {
            Line line;
            line.start = pos;
            qsizetype i = pos;
            while (i < data.size() && data[i] != '\r' && data[i] != '\n')
                ++i;
            line.contentEnd = i;
            if (i < data.size()) {
                if (m_eol.isEmpty())
                    m_eol = (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? QByteArrayView("\r\n")
                            : data[i] == '\r'                                               ? QByteArrayView("\r")
                                                                                            : QByteArrayView("\n");
                i += (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? 2 : 1;
            }
            line.end = i;
            classify(line, data.sliced(line.start, line.contentEnd - line.start));
            m_lines.push_back(line);
            pos = i;
        }
        if (m_eol.isEmpty())
            m_eol = "\n";
    }

    const std::vector<Line> &lines() const { return m_lines; }
    QByteArrayView eol() const { return m_eol; }
    qsizetype bodyStart() const { return m_bodyStart; }
    const Scanner &scan() const { return m_scan; }

    // Only the first of sections with the same name counts; the empty name is the part before
    // the first header.
    std::optional<Section> findSection(QByteArrayView name) const
    {
        const auto count = qsizetype(m_lines.size());
        qsizetype header = -1;
        if (!name.isEmpty()) {
            header = count;
            for (qsizetype i = 0; i < count && header == count; ++i)
                if (m_lines[size_t(i)].kind == Line::Header && m_scan.sameName(m_lines[size_t(i)].name, name))
                    header = i;
            if (header == count)
                return std::nullopt;
        }
        Section s{header, header + 1, count};
        for (qsizetype i = s.first; i < count; ++i) {
            if (m_lines[size_t(i)].kind == Line::Header) {
                s.end = i;
                break;
            }
        }
        return s;
    }

    // The first of keys with the same name counts.
    const Line *findKey(const Section &s, QByteArrayView key) const
    {
        if (key.isEmpty())
            return nullptr;
        for (qsizetype i = s.first; i < s.end; ++i) {
            const Line &l = m_lines[size_t(i)];
            if (l.kind == Line::Entry && m_scan.sameName(l.name, key))
                return &l;
        }
        return nullptr;
    }

private:
    void classify(Line &line, QByteArrayView content) const
    {
        const QByteArrayView t = m_scan.trim(content);
        if (t.isEmpty()) {
            line.kind = Line::Blank;
        } else if (t[0] == ';') {
            line.kind = Line::Comment;
        } else if (t[0] == '[') {
            line.kind = Line::Header;
            const QByteArrayView rest = t.sliced(1);
            const qsizetype close = m_scan.find(rest, ']');
            line.name = m_scan.trim(close >= 0 ? rest.first(close) : rest);
        } else {
            const qsizetype eq = m_scan.find(t, '=');
            if (eq < 0) {
                line.kind = Line::Other;
            } else {
                line.kind = Line::Entry;
                line.name = m_scan.trim(t.first(eq));
                line.value = m_scan.trim(t.sliced(eq + 1));
            }
        }
    }

    QByteArrayView m_data;
    Scanner m_scan;
    qsizetype m_bodyStart = 0;
    QByteArrayView m_eol;
    std::vector<Line> m_lines;
};

struct FileRead
{
    bool ok = false;
    bool exists = false;
    struct stat st = {};
    QByteArray data;
};

FileRead readFile(const char *path)
{
    FileRead r;
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        r.ok = errno == ENOENT;
        return r;
    }
    r.exists = true;
    if (::fstat(fd, &r.st) != 0 || !S_ISREG(r.st.st_mode)) {
        const int err = S_ISDIR(r.st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd);
        errno = err;
        return r;
    }
    r.data.resize(qsizetype(r.st.st_size));
    qsizetype got = 0;
    for (;;) {
        if (got == r.data.size())
            r.data.resize(got + 4096 + got / 2); // the file grew under us
        const ssize_t n = ::read(fd, r.data.data() + got, size_t(r.data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return r;
        }
        if (n == 0)
            break;
        got += n;
    }
    r.data.truncate(got);
    ::close(fd);
    r.ok = true;
    return r;
}

DWORD copyValue(QByteArrayView v, char *buf, DWORD nSize, const Scanner &scan)
{
    const auto room = qsizetype(nSize) - 1;
    if (v.size() <= room) {
        std::memcpy(buf, v.data(), size_t(v.size()));
        buf[v.size()] = '\0';
        return DWORD(v.size());
    }
    const qsizetype k = scan.fitting(v, room);
    std::memcpy(buf, v.data(), size_t(k));
    std::memset(buf + k, 0, size_t(nSize) - size_t(k));
    return nSize - 1;
}

DWORD copyList(const std::vector<QByteArrayView> &items, char *buf, DWORD nSize, const Scanner &scan)
{
    if (nSize < 2) {
        buf[0] = '\0';
        return 0;
    }
    qsizetype total = 1;
    for (const auto &s : items)
        total += s.size() + 1;
    if (items.empty())
        total = 2;
    if (total <= qsizetype(nSize)) {
        qsizetype pos = 0;
        for (const auto &s : items) {
            std::memcpy(buf + pos, s.data(), size_t(s.size()));
            pos += s.size();
            buf[pos++] = '\0';
        }
        if (items.empty())
            buf[pos++] = '\0';
        buf[pos] = '\0';
        return DWORD(items.empty() ? 0 : total - 1);
    }
    const auto cap = qsizetype(nSize) - 2;
    qsizetype pos = 0;
    for (const auto &s : items) {
        if (pos + s.size() + 1 <= cap) {
            std::memcpy(buf + pos, s.data(), size_t(s.size()));
            pos += s.size();
            buf[pos++] = '\0';
            continue;
        }
        const qsizetype k = scan.fitting(s, cap - pos);
        std::memcpy(buf + pos, s.data(), size_t(k));
        pos += k;
        break;
    }
    std::memset(buf + pos, 0, size_t(nSize) - size_t(pos));
    return nSize - 2;
}

// The default where a list was asked for: still ends with two NULs when there is room.
DWORD copyDefaultList(QByteArrayView def, char *buf, DWORD nSize, const Scanner &scan)
{
    const DWORD n = copyValue(def, buf, nSize, scan);
    if (qsizetype(n) == def.size() && def.size() + 2 <= qsizetype(nSize))
        buf[n + 1] = '\0';
    return n;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

// The file a write must replace: a symlink is followed so that the link itself survives.
std::optional<QByteArray> resolveLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 256) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return std::nullopt;
        if (n >= target.size()) { // the link changed while we looked
            continue;
        }
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

// Temporary file beside the original, flushed, renamed over it. Writers hold the folder's
// lock, so one fixed temporary name per file suffices and a leftover of a killed writer is
// simply replaced.
bool replaceFile(int dirFd, const QByteArray &base, const QByteArray &data, const struct stat *old)
{
    const QByteArray tmp = '.' + base + ".kvtmp";
    ::unlinkat(dirFd, tmp.constData(), 0);
    const mode_t mode = old ? (old->st_mode & 07777) : 0666;
    int fd;
    do
        fd = ::openat(dirFd, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    bool ok = true;
    if (old) {
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Only root may give a file away; the file then belongs to the writer, as when created.
        }
        ok = ::fchmod(fd, mode) == 0;
    }
    ok = ok && writeAll(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(dirFd, tmp.constData(), dirFd, base.constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dirFd, tmp.constData(), 0);
        errno = err;
        return false;
    }
    ::fsync(dirFd); // make the rename itself durable
    return true;
}

// The new text of the file after one write; the text itself when nothing changes.
QByteArray edit(const QByteArray &data, QByteArrayView app, const char *key, const char *value,
                const AnsiCodePage &cp)
{
    const Profile p(data, cp);
    const Scanner &scan = p.scan();
    const auto &lines = p.lines();
    const QByteArray eol = p.eol().toByteArray();
    const auto lineStart = [&](qsizetype i) { return i < qsizetype(lines.size()) ? lines[size_t(i)].start : data.size(); };

    const std::optional<Section> section = p.findSection(app);
    if (!key) {
        if (!section)
            return data;
        const qsizetype from = lineStart(section->header >= 0 ? section->header : 0);
        const qsizetype to = lineStart(section->end);
        return QByteArray(data).remove(from, to - from);
    }

    const QByteArrayView keyName = scan.trim(key);
    const Line *line = section ? p.findKey(*section, keyName) : nullptr;
    if (!value) {
        if (!line)
            return data;
        return QByteArray(data).remove(line->start, line->end - line->start);
    }

    QByteArray entry = (line ? line->name : keyName).toByteArray() + '=' + value;
    if (line)
        return QByteArray(data).replace(line->start, line->contentEnd - line->start, entry);

    if (section) {
        // After the last line of the section that is not blank, so that blank lines between
        // sections stay where they are.
        qsizetype last = -1;
        for (qsizetype i = (section->header >= 0 ? section->header : 0); i < section->end; ++i)
            if (lines[size_t(i)].kind != Line::Blank)
                last = i;
        if (last < 0)
            return QByteArray(data).insert(p.bodyStart(), entry + eol);
        const Line &l = lines[size_t(last)];
        if (l.end > l.contentEnd)
            return QByteArray(data).insert(l.end, entry + eol);
        return QByteArray(data).insert(l.end, eol + entry + eol);
    }

    QByteArray out = data;
    if (out.size() > p.bodyStart() && !out.endsWith('\n') && !out.endsWith('\r'))
        out += eol;
    out += '[' + app.toByteArray() + ']' + eol + entry + eol;
    return out;
}

} // namespace

DWORD GetPrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpDefault,
                               char *lpReturnedString, DWORD nSize, const char *lpFileName,
                               const AnsiCodePage &codePage)
{
    if (!lpReturnedString || nSize == 0)
        return 0;
    const Scanner scan(codePage);
    FileRead file;
    if (lpFileName && *lpFileName)
        file = readFile(lpFileName);

    if (!lpAppName) {
        std::vector<QByteArrayView> names;
        if (file.exists && file.ok) {
            const Profile p(file.data, codePage);
            for (const Line &l : p.lines())
                if (l.kind == Line::Header && !l.name.isEmpty())
                    names.push_back(l.name);
            return copyList(names, lpReturnedString, nSize, scan);
        }
        return copyList(names, lpReturnedString, nSize, scan);
    }

    const QByteArrayView def = scan.trimTrailing(lpDefault ? lpDefault : "");
    const auto fallBack = [&] {
        return lpKeyName ? copyValue(def, lpReturnedString, nSize, scan)
                         : copyDefaultList(def, lpReturnedString, nSize, scan);
    };
    if (!file.exists || !file.ok)
        return fallBack();

    const Profile p(file.data, codePage);
    const std::optional<Section> section = p.findSection(scan.trim(lpAppName));
    if (!section)
        return fallBack();
    if (!lpKeyName) {
        std::vector<QByteArrayView> keys;
        for (qsizetype i = section->first; i < section->end; ++i) {
            const Line &l = p.lines()[size_t(i)];
            if (l.kind == Line::Entry && !l.name.isEmpty())
                keys.push_back(l.name);
        }
        if (keys.empty())
            return fallBack();
        return copyList(keys, lpReturnedString, nSize, scan);
    }
    const Line *line = p.findKey(*section, scan.trim(lpKeyName));
    if (!line)
        return fallBack();
    return copyValue(scan.unquote(line->value), lpReturnedString, nSize, scan);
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
    if (!lpAppName && !lpKeyName && !lpString)
        return 1; // a request to flush a cache; there is none
    if (!lpAppName || !lpFileName || !*lpFileName) {
        errno = EINVAL;
        return 0;
    }
    const Scanner scan(codePage);
    if (lpKeyName && scan.trim(lpKeyName).isEmpty()) {
        errno = EINVAL;
        return 0;
    }

    const std::optional<QByteArray> target = resolveLinks(QByteArray(lpFileName));
    if (!target)
        return 0;
    const qsizetype slash = target->lastIndexOf('/');
    const QByteArray base = target->mid(slash + 1);
    if (base.isEmpty() || base == "." || base == "..") {
        errno = EISDIR;
        return 0;
    }
    const QByteArray folder = folderOf(*target);

    int dirFd;
    do
        dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dirFd < 0 && errno == EINTR);
    if (dirFd < 0)
        return 0;
    const FdCloser closeDir(dirFd);
    // The lock lives on the folder: the file itself is replaced by every write. Closing the
    // folder releases it, also when the process dies.
    int locked;
    do
        locked = ::flock(dirFd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return 0;

    const FileRead old = readFile(target->constData());
    if (!old.ok)
        return 0;
    if (old.exists && ::faccessat(AT_FDCWD, target->constData(), W_OK, AT_EACCESS) != 0)
        return 0; // a read-only file stays as it is, as on Windows

    QByteArray updated = edit(old.data, scan.trim(lpAppName), lpKeyName, lpString, codePage);
    // Readers skip a UTF-8 signature at the start of the file. Where the text itself now begins
    // with those bytes (a name that starts with U+FEFF), a signature in front keeps them part
    // of the first line.
    constexpr char Signature[] = "\xEF\xBB\xBF";
    if (codePage.isUtf8() && !old.data.startsWith(Signature) && updated.startsWith(Signature))
        updated.prepend(Signature);
    if (updated == old.data)
        return 1;
    return replaceFile(dirFd, base, updated, old.exists ? &old.st : nullptr) ? 1 : 0;
}

BOOL WritePrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpString,
                                const char *lpFileName)
{
    return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName, AnsiCodePage::system());
}

} // namespace kv
