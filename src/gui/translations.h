// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

namespace kv::Translations {

// The panel speaks Simplified Chinese whatever the desktop's language: Qt's own dialogs and
// menus, and the browser engine's pages and messages.
void installChinese(QCoreApplication &application);

} // namespace kv::Translations
