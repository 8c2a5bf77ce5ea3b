// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;

namespace kv::WebProfile {

// The panel's own persistent browser profile: logins, cache and local storage survive a
// restart, as users of the community's forum expect.
QWebEngineProfile *create(QObject *parent);
// The folder the profile keeps its data in (the application's name must be set).
QString storageFolder();

} // namespace kv::WebProfile
