// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/scriptdialog.h"
#include "browser/scriptdialogpolicy.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QWebEnginePage>

class QAuthenticator;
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
// - Script dialogs and login questions never trap the user: they are not modal, ending the
//   program ends them, they are in Chinese, and a page that keeps opening dialogs can be
//   stopped (ScriptDialogPolicy). One question at a time: one that comes while another is
//   open is answered as a cancel.
class WebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // New windows the user asks for go to desktop.
    WebPage(QWebEngineProfile *profile, DesktopOpenerPort &desktop, const ScriptDialogLimits &dialogLimits = {},
            QObject *parent = nullptr);

    // Whether an address may be handed to the desktop's default browser.
    static bool isWebAddress(const QUrl &url);
    // Shows url; the only way the program asks for a page. A local file is shown only as a
    // saved page (the program's error page) that is a regular file, and is then the one local
    // file this page may show; anything else there gets a notice page instead. A missing file
    // is left to the engine, which reports the failure.
    void show(const QUrl &url);

    // The user navigates: the open dialog (or login question) closes, and the dialogs the page
    // asks for until the navigation has taken the page away are answered at once. A page
    // whose script waits for a dialog would otherwise never let the navigation through.
    void closeDialogsForNavigation();
    void triggerAction(WebAction action, bool checked = false) override;

    // The leave-page question is open: the page's process waits for the user's answer.
    bool isAskingToLeave() const { return m_open && m_askingToLeave; }

    // The text of the engine's leave-page question, which reaches javaScriptConfirm.
    static bool isLeaveQuestion(const QString &message);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                          QString *result) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onFeaturePermissionRequested(const QUrl &securityOrigin, Feature feature);
    void onCertificateError(const QWebEngineCertificateError &error);
    void onAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator);
    void onPageLoaded(const QUrl &url);
    // Shows a script dialog and waits for it; true for 确定 (or 离开).
    bool runScriptDialog(ScriptDialog::Kind kind, const QUrl &origin, const QString &message, const QString &defaultValue,
                         QString *value);

    DesktopOpenerPort &m_desktop;
    QString m_permittedLocalFile;
    ScriptDialogPolicy m_dialogPolicy;
    QElapsedTimer m_clock;
    QUrl m_dialogPage; // the page the policy's state belongs to
    QPointer<QDialog> m_open; // the dialog or login question that is open, if any
    bool m_askingToLeave = false; // m_open is the leave-page question
    // The user has navigated, the page is on its way out: until the new page is in, and at
    // most a few seconds (a navigation that never starts must not silence the page).
    QDeadlineTimer m_leaving{0};
};

} // namespace kv
