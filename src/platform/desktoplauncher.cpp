// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktoplauncher.h"

#include <QDesktopServices>
#include <QProcess>

namespace kv {

namespace {
const char *const Schemes[] = {"http", "https", "file"};
} // namespace

DesktopLauncher::DesktopLauncher(QProcessEnvironment userEnvironment, QObject *parent)
    : QObject(parent), m_environment(std::move(userEnvironment))
{
    for (const char *scheme : Schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

DesktopLauncher::~DesktopLauncher()
{
    for (const char *scheme : Schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void DesktopLauncher::open(const QUrl &url)
{
    QProcess launcher;
    launcher.setProgram(QStringLiteral("xdg-open"));
    launcher.setArguments({QString::fromLatin1(url.toEncoded())});
    launcher.setProcessEnvironment(m_environment);
    launcher.setStandardInputFile(QProcess::nullDevice());
    // Without xdg-open, Qt's own way (which finds other openers) is better than nothing; its
    // children then share the program's environment. A handler may call openUrl(): Qt then
    // skips the handlers.
    if (!launcher.startDetached())
        QDesktopServices::openUrl(url);
}

} // namespace kv
