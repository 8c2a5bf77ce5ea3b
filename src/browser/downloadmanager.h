// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/downloadrequests.h"
#include "browser/downloaduiport.h"

#include <QObject>
#include <QSet>
#include <QWebEngineDownloadRequest>

#include <functional>
#include <memory>

class QWebEngineProfile;

namespace kv {

class SkinUse;

// What happens to a download of the browser pane: the user chooses where to save it (the
// download folder by default, DownloadNames), is asked before a file is replaced, sees its
// progress and is told how it ended. Which downloads are asked about at all is for
// DownloadRequests to say; a refused one is cancelled, with one short notice.
//
// The notice of a finished download offers what suits the file: a skin to use, a program
// never to open, anything else to open.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    // skins tells a skin among finished downloads (none: no download is taken for a skin).
    // lastUserInput says when the user last clicked or typed in the pane, in
    // QElapsedTimer::msecsSinceReference() terms, negative for never; without it every
    // download counts as the page's own.
    DownloadManager(QWebEngineProfile *profile, std::unique_ptr<DownloadUiPort> ui, SkinUse *skins,
                    std::function<qint64()> lastUserInput, const DownloadLimits &limits = {},
                    QObject *parent = nullptr);
    ~DownloadManager() override;

    void handle(QWebEngineDownloadRequest *download);
    // A file that did not come through the engine (dropped on the window): the same notice as
    // a finished download's, in words that claim no download.
    void offer(const QString &path);

private:
    qint64 lastUserInput() const;
    void refuse(QWebEngineDownloadRequest *download, DownloadRequests::Notice notice);
    QString chooseTarget(const QString &suggestedName);
    QString askSavePath(const QString &proposedPath);
    bool confirm(const QString &title, const QString &text);
    FinishedDownload describeFinished(const QString &path) const;
    void track(QWebEngineDownloadRequest *download);
    void finish(QWebEngineDownloadRequest *download, QWebEngineDownloadRequest::DownloadState state);
    // The one notice of a failed download, whichever way it failed.
    void informFailed(const QString &fileName, QWebEngineDownloadRequest::DownloadInterruptReason reason);

    std::unique_ptr<DownloadUiPort> m_ui;
    QSet<quint32> m_failed; // downloads the user has been told about already
    SkinUse *m_skins = nullptr;
    std::function<qint64()> m_lastUserInput;
    DownloadRequests m_requests;
};

} // namespace kv
