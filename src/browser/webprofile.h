// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QObject;
class QWebEngineProfile;

namespace kv::WebProfile {

// The panel's own persistent browser profile: logins, cache and local storage survive a
// restart, as users of the community's forum expect. Where its folder cannot be used at all
// (a file in its place), the profile keeps everything in memory instead, so that the engine
// does not fail at every write and at exit.
QWebEngineProfile *create(QObject *parent, bool folderUsable = true);

} // namespace kv::WebProfile
