// SPDX-License-Identifier: GPL-3.0-or-later
#include "webpage.h"

#include "core/failurepolicy.h"
#include "core/ports.h"

#include <QFileInfo>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

namespace kv {

namespace {

// Schemes the engine shows itself. Any other scheme would be passed by the engine to the
// desktop (xdg-open) behind the program's back.
bool isEngineScheme(const QString &scheme)
{
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("file"),
        QStringLiteral("data"),  QStringLiteral("blob"),  QStringLiteral("about"),
        QStringLiteral("qrc"),   QStringLiteral("chrome-error"), QStringLiteral("view-source"),
    };
    return schemes.contains(scheme);
}

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, DesktopOpenerPort &desktop, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_desktop(desktop)
{
    QWebEngineSettings *s = settings();
    // Remote pages can never read local files; local pages (the error page) get no more
    // than their own document either.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);

    connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebPage::onFeaturePermissionRequested);
    connect(this, &QWebEnginePage::certificateError, this, &WebPage::onCertificateError);
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
}

bool WebPage::isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isEngineScheme(url.scheme()))
        return false;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!isMainFrame || m_permittedLocalFile.isEmpty() || path != m_permittedLocalFile)
            return false;
        // Missing, it fails as the engine reports it; present, it must be a regular file.
        if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
            return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void WebPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // A request left unopened gives the page no new window: its script gets a window object
    // that never shows anything.
    if (!request.isUserInitiated())
        return;
    const QUrl url = request.requestedUrl();
    if (isWebAddress(url))
        skipOnFailure([&] { m_desktop.openAddress(url.toString(QUrl::FullyEncoded)); });
}

void WebPage::onFeaturePermissionRequested(const QUrl &securityOrigin, Feature feature)
{
    // An unanswered request would leave the page waiting for ever; a clear no lets it go on.
    setFeaturePermission(securityOrigin, feature, PermissionDeniedByUser);
}

void WebPage::onCertificateError(const QWebEngineCertificateError &error)
{
    QWebEngineCertificateError answer = error;
    answer.rejectCertificate();
}

} // namespace kv
