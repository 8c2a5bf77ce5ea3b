// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "idownloadui.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSet>
#include <QWebEngineDownloadRequest>

#include <functional>
#include <memory>

class QWebEngineProfile;

namespace kv {

// What happens to a download of the browser pane: the user chooses where to save it (the
// download folder by default), is asked before a file is replaced, sees its progress and is
// told how it ended.
//
// A page cannot bury the user in save questions: there is at most one at a time, and a
// download that comes while one is open, or one of more than a few that the page starts on
// its own (without the user's click or key) in a short time, is refused without a question,
// with one short notice.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    // Downloads a page may start on its own within UnrequestedPeriodMs.
    static constexpr int UnrequestedLimit = 3;
    static constexpr int UnrequestedPeriodMs = 60000;

    DownloadManager(QWebEngineProfile *profile, std::unique_ptr<IDownloadUi> ui, QObject *parent = nullptr);
    ~DownloadManager() override;

    // Tells whether the user has just clicked or typed in the pane, so that a download that
    // comes now is the user's own. Without it every download counts as the page's own.
    void setUserJustActed(std::function<bool()> userJustActed) { m_userJustActed = std::move(userJustActed); }

    // The user's download folder, created when missing; never the home folder itself.
    static QString defaultFolder();
    // The path offered first: folder and a cleaned suggested name (no folders, no leading
    // dots, no control characters, not too long), numbered ("name (1).wsz") when a file of
    // that name is already there.
    static QString proposedPath(const QString &folder, const QString &suggestedName);
    static QString safeFileName(const QString &suggestedName);
    void handle(QWebEngineDownloadRequest *download);

private:
    bool mayAsk();
    void refuse(QWebEngineDownloadRequest *download);
    QString chooseTarget(const QString &suggestedName);
    void track(QWebEngineDownloadRequest *download);
    void finish(QWebEngineDownloadRequest *download, QWebEngineDownloadRequest::DownloadState state);
    // The one notice of a failed download, whichever way it failed.
    void informFailed(const QString &fileName, QWebEngineDownloadRequest::DownloadInterruptReason reason);

    std::unique_ptr<IDownloadUi> m_ui;
    QSet<quint32> m_failed; // downloads the user has been told about already
    std::function<bool()> m_userJustActed;
    bool m_asking = false;              // a save question is open
    QList<QDeadlineTimer> m_unrequested; // when the recent unrequested downloads run out
    QDeadlineTimer m_refusalQuietUntil; // one notice of refusals per period
};

} // namespace kv
