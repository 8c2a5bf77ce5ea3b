// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/userhome.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace kv {

namespace {

QString passwordHome()
{
    const std::optional<Account> entry = UserHome::account(::geteuid());
    if (!entry || !entry->home.startsWith(QLatin1Char('/')))
        return {};
    return QDir::cleanPath(entry->home);
}

const char *const XdgBaseVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                        "XDG_RUNTIME_DIR"};

} // namespace

std::optional<Account> UserHome::account(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry = {};
    struct passwd *found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return std::nullopt;
    return Account{found->pw_dir ? QFile::decodeName(found->pw_dir) : QString(), found->pw_gid};
}

QString UserHome::path()
{
    return path(QProcessEnvironment::systemEnvironment());
}

QString UserHome::path(const QProcessEnvironment &environment)
{
    const QString home = environment.value(QStringLiteral("HOME"));
    if (home.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(home);
    return passwordHome();
}

QString UserHome::xdgFolder(const QProcessEnvironment &environment, const QString &variable, const QString &fallback)
{
    const QString value = environment.value(variable);
    if (value.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(value);
    const QString home = path(environment);
    return home.isEmpty() ? QString() : home + QLatin1Char('/') + fallback;
}

void UserHome::settleEnvironment()
{
    const QString home = path();
    if (!home.isEmpty() && !qgetenv("HOME").startsWith('/'))
        qputenv("HOME", QFile::encodeName(home));
    for (const char *variable : XdgBaseVariables) {
        if (qEnvironmentVariableIsSet(variable) && !qgetenv(variable).startsWith('/'))
            qunsetenv(variable);
    }
}

} // namespace kv
