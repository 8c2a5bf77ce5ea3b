// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWebEngineDownloadRequest>

// Every text of the browser pane that a user can see: the download questions and notices,
// and the notice page shown when the product page cannot be shown at all.
namespace kv::BrowserTexts {

// What the user is told about a failed download: never the engine's own wording.
QString failureText(QWebEngineDownloadRequest::DownloadInterruptReason reason);

QString saveTitle();
QString overwriteTitle();
QString overwriteText(const QString &path);
QString progressTitle();
QString progressLabel(const QString &fileName);
QString cancelDownload();
QString doneTitle();
QString doneText(const QString &path);
// The finished download's notice: open the file, or show it in its folder.
QString openLabel();
QString showInFolderLabel();
QString failedTitle();
QString failedText(const QString &fileName, QWebEngineDownloadRequest::DownloadInterruptReason reason);
QString refusedTitle();
QString refusedText();

// The find bar: its label, its close button, and what screen readers call them.
QString findLabel();
QString findFieldName();
QString findClose();
QString findCloseName();

// The page the pane shows when the product page fails and no error page can be shown.
QString noticePage();

} // namespace kv::BrowserTexts
