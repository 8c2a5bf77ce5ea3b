#include "desktopshell.h"

#include "platformerror.h"

#include <QDesktopServices>
#include <QUrl>

namespace kv {

void DesktopShell::shellExecute(WindowHandle, const QString &operation, const QString &file,
                                const QString &, const QString &, int)
{
    // Only "open" of a web address is ever asked for; nothing else is handed to the desktop.
    if (operation != QLatin1String("open"))
        throw PlatformError("unsupported shell operation");
    const QUrl url(file, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw PlatformError("not a web address");
    QDesktopServices::openUrl(url); // detached; its result is of no interest
}

} // namespace kv
