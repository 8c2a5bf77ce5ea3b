// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/webpage.h"

#include "core/failurepolicy.h"
#include "core/ports.h"
#include "browser/dialogwait.h"
#include "browser/logindialog.h"
#include "system/regularfile.h"
#include "browser/browsertexts.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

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

// A saved page of the program's own is small; a bigger file is not one to show.
constexpr qsizetype MaxSavedPageSize = qsizetype(16) << 20;

// Whether a local file can be shown as a saved page: a non-empty regular file of a bounded
// size that starts like MHTML. Read without waiting, so a FIFO or device in its place is
// refused at once.
bool isSavedPage(const QString &path)
{
    QByteArray bytes;
    if (RegularFile::read(path, MaxSavedPageSize, &bytes) != RegularFile::Status::Ok || bytes.isEmpty())
        return false;
    // The MIME headers come first; a saved page is a multipart/related message.
    const QByteArray head = bytes.left(16 * 1024).toLower();
    const qsizetype end = head.indexOf("\n\r\n") >= 0 ? head.indexOf("\n\r\n") : head.indexOf("\n\n");
    return head.left(end).contains("multipart/related");
}

// The engine's own leave-page text, as it passes it to javaScriptConfirm.
constexpr char LeaveQuestionSource[] = "Are you sure you want to leave this page? Changes that you made may not be saved.";

// A page that keeps asking is always the same page to the dialogs' policy, whatever its
// fragment says.
QUrl pageOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, DesktopOpenerPort &desktop, const ScriptDialogLimits &dialogLimits,
                 QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_desktop(desktop)
    , m_dialogPolicy(dialogLimits)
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
    connect(this, &QWebEnginePage::authenticationRequired, this, &WebPage::onAuthenticationRequired);
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        m_leaving = QDeadlineTimer(0);
        // Only once the new page is in: until then the old one runs on, and its stopped
        // dialogs must not show again (one would hold its process, and the navigation with it).
        if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
            onPageLoaded(url());
    });
    // The new page is in: whatever the old one still had open belongs to nobody.
    connect(this, &QWebEnginePage::urlChanged, this, [this] {
        m_leaving = QDeadlineTimer(0);
        if (m_open)
            m_open->reject();
    });
    m_clock.start();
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

void WebPage::show(const QUrl &url)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // Anything there that is not a saved page would show blank, or as a folder listing.
        if (QFileInfo::exists(path) && !isSavedPage(path)) {
            setHtml(BrowserTexts::noticePage, QUrl(QStringLiteral("about:blank")));
            return;
        }
        m_permittedLocalFile = path;
    }
    closeDialogsForNavigation();
    load(url);
}

void WebPage::closeDialogsForNavigation()
{
    if (!m_open)
        return;
    // How long dialogs are answered at once after the user has navigated away from an open one.
    m_leaving = QDeadlineTimer(m_dialogPolicy.limits().leavingAtMostMs);
    m_open->reject();
}

void WebPage::triggerAction(WebAction action, bool checked)
{
    switch (action) {
    case Back:
    case Forward:
    case Reload:
    case ReloadAndBypassCache:
    case Stop:
        closeDialogsForNavigation();
        break;
    default:
        break;
    }
    QWebEnginePage::triggerAction(action, checked);
}

bool WebPage::isLeaveQuestion(const QString &message)
{
    // The engine translates its text with the program's translations (Chinese ones included).
    return message == QLatin1String(LeaveQuestionSource)
        || message == QCoreApplication::translate("QWebEnginePage", LeaveQuestionSource);
}

void WebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    runScriptDialog(ScriptDialog::Kind::Alert, securityOrigin, message, QString(), nullptr);
}

bool WebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &message)
{
    const auto kind = isLeaveQuestion(message) ? ScriptDialog::Kind::Leave : ScriptDialog::Kind::Confirm;
    return runScriptDialog(kind, securityOrigin, message, QString(), nullptr);
}

bool WebPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                               QString *result)
{
    return runScriptDialog(ScriptDialog::Kind::Prompt, securityOrigin, message, defaultValue, result);
}

bool WebPage::runScriptDialog(ScriptDialog::Kind kind, const QUrl &origin, const QString &message,
                              const QString &defaultValue, QString *value)
{
    const auto decision = m_dialogPolicy.decide(m_clock.elapsed());
    if (m_open || !m_leaving.hasExpired() || decision == ScriptDialogPolicy::Decision::AnswerAtOnce) {
        // Not asked is a cancel; for the leave-page question that is to leave: a page whose
        // dialogs the user has stopped, or left, must never keep the pane.
        return kind == ScriptDialog::Kind::Leave;
    }
    auto *dialog = new ScriptDialog(kind, ScriptDialogPolicy::senderName(origin),
                                    ScriptDialogPolicy::shownText(message), defaultValue,
                                    decision == ScriptDialogPolicy::Decision::ShowWithStopBox,
                                    QWebEngineView::forPage(this));
    const QPointer<ScriptDialog> guard(dialog);
    m_open = dialog;
    m_askingToLeave = kind == ScriptDialog::Kind::Leave;
    const bool accepted = waitForAnswer(dialog) == QDialog::Accepted && guard;
    m_askingToLeave = false;
    if (guard) {
        m_dialogPolicy.answered(m_clock.elapsed(), guard->stopTicked());
        if (accepted && value)
            *value = guard->value();
    }
    delete guard.data();
    return accepted;
}

void WebPage::onAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator)
{
    // A null authenticator cancels the login: the engine shows the site's own page for it.
    if (m_open || !m_leaving.hasExpired()) {
        *authenticator = QAuthenticator();
        return;
    }
    // The site's own words (the realm) are left out: only the host is sure to be true.
    auto *dialog = new LoginDialog(ScriptDialogPolicy::senderName(requestUrl),
                                   requestUrl.scheme() == QLatin1String("https"), QWebEngineView::forPage(this));
    const QPointer<LoginDialog> guard(dialog);
    m_open = dialog;
    const bool accepted = waitForAnswer(dialog) == QDialog::Accepted && guard;
    if (accepted) {
        authenticator->setUser(guard->userName());
        authenticator->setPassword(guard->password());
    } else {
        *authenticator = QAuthenticator();
    }
    delete guard.data();
}

void WebPage::onPageLoaded(const QUrl &url)
{
    if (pageOf(url) != m_dialogPage) {
        m_dialogPage = pageOf(url);
        m_dialogPolicy.reset();
    }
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
