// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWebEnginePage>

class QWebEngineCertificateError;
class QWebEngineNewWindowRequest;

namespace kv {

class DesktopOpenerPort;

// All web policy of the pane lives here: the view only hosts the page.
// - New windows asked for by a user's click open in the desktop's default browser; pop-ups
//   no user started are dropped. Only http and https addresses ever leave the program.
// - Certificate errors, feature permissions (camera, microphone, location, notifications,
//   screen capture, mouse lock), protocol handlers and file system access are refused.
// - Links to other schemes (mailto:, custom protocols) are not passed on to the desktop.
// - The only local file a page may show is the one the program itself asked for, and only
//   while it is a regular file: never a folder listing, nor any other file.
class WebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // New windows the user asks for go to desktop.
    WebPage(QWebEngineProfile *profile, DesktopOpenerPort &desktop, QObject *parent = nullptr);

    // Whether an address may be handed to the desktop's default browser.
    static bool isWebAddress(const QUrl &url);
    // The local file that the program is about to show (the error page).
    void setPermittedLocalFile(const QString &path) { m_permittedLocalFile = path; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onFeaturePermissionRequested(const QUrl &securityOrigin, Feature feature);
    void onCertificateError(const QWebEngineCertificateError &error);

    DesktopOpenerPort &m_desktop;
    QString m_permittedLocalFile;
};

} // namespace kv
