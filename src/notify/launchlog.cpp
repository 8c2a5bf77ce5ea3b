// SPDX-License-Identifier: GPL-3.0-or-later
#include "launchlog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends one tab-separated line per call to a log file and tells whether the whole line got
// there. LaunchLog::append derives the folder from the path, creates it when missing, opens the
// file, checks what was opened, and then writes the stamped, escaped line. The object holds just
// the path: the file is opened and closed within each call, so no descriptor is shared between
// calls. The helpers report failure by an empty string or false, and append turns either into its
// own false.
std::string escaped(const std::string &field)
{
    std::string result;
    result.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        // The backslash is escaped too, so a reader can undo the encoding: a real tab gets one
        // backslash before the t, a typed backslash and t get two.
        case '\\': result += "\\\\"; break;
        case '\t': result += "\\t"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        default: result += c;
        }
    }
    return result;
}

// Unset and set-but-empty both give "", so callers need one test for either.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// $HOME without trailing slashes; the root folder when it is not set.
std::string homePath()
{
    std::string home = environment("HOME");
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // "/" becomes empty because callers append "/.local/state"; keeping it would give a doubled
    // slash.
    return home.empty() || home == "/" ? std::string() : home;
}

std::string timestamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char text[80];
    // tm_year counts from 1900 and tm_mon from 0. The division truncates: 789999999 ns prints as
    // .789.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(now.tv_nsec / 1000000));
    return text;
}

// The absolute, lexically cleaned folder of path.
std::string folderOf(const std::string &path)
{
    std::string full = path;
    if (full.empty() || full.front() != '/') {
        std::vector<char> cwd(4096);
        // ERANGE means that the buffer is too small, so it doubles and tries again. Any other
        // failure, such as a removed working folder, returns an empty string.
        while (!getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE)
                return {};
            cwd.resize(cwd.size() * 2);
        }
        full = std::string(cwd.data()) + "/" + full;
    }
    // Purely textual, so symbolic links are not followed: "/a/../b/log" leaves b and log, and
    // dropping the last one gives "/b".
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root has nothing to remove and stays at the root.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (!parts.empty())
        parts.pop_back(); // the file's own name
    std::string folder;
    for (const std::string &part : parts)
        folder += "/" + part;
    return folder.empty() ? "/" : folder;
}

bool isFolder(const std::string &path)
{
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Like mkdir -p: the folder itself first, its parents only when they are missing.
bool makePath(const std::string &folder)
{
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    // EEXIST is also reported for a file of that name, hence the second look.
    if (errno == EEXIST)
        return isFolder(folder);
    if (errno != ENOENT)
        return false;
    // With only /a present, /a/b/c fails, the call for /a/b creates that, and the last line
    // retries c. The test slash < 1 ends the recursion below the root.
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash < 1 || !makePath(folder.substr(0, slash)))
        return false;
    // Another process may create the folder between the two attempts; that counts as success.
    return ::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(folder));
}

} // namespace

LaunchLog::LaunchLog(std::string path) : m_path(std::move(path)) {}

std::string LaunchLog::defaultPath()
{
    const std::string explicitPath = environment("KVNOTIFY_LOG");
    if (!explicitPath.empty())
        return explicitPath;
    // The XDG rule: a relative value is invalid and is ignored.
    std::string stateHome = environment("XDG_STATE_HOME");
    if (stateHome.empty() || stateHome.front() != '/')
        stateHome = homePath() + "/.local/state";
    return stateHome + "/kvnotify/launches.log";
}

bool LaunchLog::append(const std::string &sender, const std::string &productId, const std::string &otherInfo) const
{
    const std::string folder = folderOf(m_path);
    if (folder.empty() || !makePath(folder))
        return false;
    // Non-blocking, so that a FIFO without a reader fails at once instead of stopping the
    // component; and then nothing but a regular file is written.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return false;
    // Checks the open descriptor, not the path, so the file checked is the file written even if
    // the path is replaced meanwhile.
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // One write per line, so concurrent instances never interleave within a line.
    const std::string line = timestamp() + '\t' + escaped(sender) + '\t' + escaped(productId) + '\t'
        + escaped(otherInfo) + '\n';
    // A write may take only part of the line; the count lets the next round continue after it.
    // After an error, the part already written stays in the file.
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a write error only on close, so its result counts too.
    const bool closed = ::close(fd) == 0;
    return written == line.size() && closed;
}
