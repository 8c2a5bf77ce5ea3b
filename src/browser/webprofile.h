// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>

class QObject;
class QWebEngineProfile;

namespace kv::WebProfile {

// The panel's own persistent browser profile: logins, cache and local storage survive a
// restart, as users of the community's forum expect. Where its folder cannot be used at all
// (a file in its place), the profile keeps everything in memory instead, so that the engine
// does not fail at every write and at exit.
QWebEngineProfile *create(QObject *parent, bool folderUsable = true);

// Deletes the profile, its pages gone before, and waits until the engine has closed the
// profile's cookie store. Cookies set lately are written only then, on threads of the engine's
// own some time after the profile is deleted; a program that ended first lost those logins.
// The wait ends at the deadline whatever happens.
void destroy(QWebEngineProfile *profile, const QDeadlineTimer &deadline);

} // namespace kv::WebProfile
