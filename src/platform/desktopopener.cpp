// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktopopener.h"

#include "core/platformerror.h"

#include <QDesktopServices>
#include <QUrl>

namespace kv {

void DesktopOpener::openAddress(const QString &address)
{
    // Only a web address is ever handed to the desktop.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw PlatformError("not a web address");
    QDesktopServices::openUrl(url); // detached; its result is of no interest
}

} // namespace kv
