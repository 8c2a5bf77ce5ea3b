// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

namespace kv::PageAddress {

// The address the pane is asked to show as the engine understands it: an absolute local path
// becomes a file URL, anything else is taken as a URL. Not valid: no address to navigate to.
QUrl toUrl(const QString &address);

} // namespace kv::PageAddress
