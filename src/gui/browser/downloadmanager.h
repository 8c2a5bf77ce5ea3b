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

class SkinUse;

// What happens to a download of the browser pane: the user chooses where to save it (the
// download folder by default), is asked before a file is replaced, sees its progress and is
// told how it ended.
//
// A page cannot bury the user in save questions: there is at most one at a time, and a
// download that comes while one is open, or one of more than a few that the page starts on
// its own (without the user's click or key) in a short time, is refused without a question,
// with one short notice.
//
// While a save question is open the engine stands still (it waits for the answer), so what
// the user clicks meanwhile reaches it only once the question has closed: a few downloads
// that come right after a question during which the user acted are the user's own and are
// asked about in turn, whatever the limit on the page's own.
//
// The notice of a finished download offers what suits the file: a skin to use, a program
// never to open, anything else to open.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    // Downloads a page may start on its own within UnrequestedPeriodMs.
    static constexpr int UnrequestedLimit = 3;
    static constexpr int UnrequestedPeriodMs = 60000;
    // Downloads that may come, as the user's own, after a question during which the user
    // acted, and how long after it they may come.
    static constexpr int QueueLimit = 3;
    static constexpr int QueuedWithinMs = 10000;
    // How soon after the user's click or key a download counts as the user's own.
    static constexpr qint64 UserGestureMs = 2000;

    DownloadManager(QWebEngineProfile *profile, std::unique_ptr<IDownloadUi> ui, QObject *parent = nullptr);
    ~DownloadManager() override;

    // When the user last clicked or typed in the pane, in QElapsedTimer::msecsSinceReference()
    // terms; negative for never. Without it every download counts as the page's own.
    void setLastUserInput(std::function<qint64()> lastUserInput) { m_lastUserInput = std::move(lastUserInput); }
    // What tells a skin among finished downloads; none: no download is taken for a skin.
    void setSkinUse(SkinUse *skins) { m_skins = skins; }

    // The user's download folder, created when missing; never the home folder itself.
    static QString defaultFolder();
    // The path offered first: folder and a cleaned suggested name (no folders, no leading
    // dots, no control characters, not too long), numbered ("name (1).wsz") when a file of
    // that name is already there.
    static QString proposedPath(const QString &folder, const QString &suggestedName);
    static QString safeFileName(const QString &suggestedName);
    void handle(QWebEngineDownloadRequest *download);
    // A file that did not come through the engine (dropped on the window): the same notice as
    // a finished download's, in words that claim no download.
    void offer(const QString &path);

private:
    bool userActedSince(qint64 since) const;
    bool isUsersOwn();
    bool mayAskUnrequested();
    void refuse(QWebEngineDownloadRequest *download);
    QString chooseTarget(const QString &suggestedName);
    QString askSavePath(const QString &proposedPath);
    bool confirm(const QString &title, const QString &text);
    qint64 beginQuestion();
    void endQuestion(qint64 openedAt);
    FinishedDownload describeFinished(const QString &path) const;
    void track(QWebEngineDownloadRequest *download);
    void finish(QWebEngineDownloadRequest *download, QWebEngineDownloadRequest::DownloadState state);
    // The one notice of a failed download, whichever way it failed.
    void informFailed(const QString &fileName, QWebEngineDownloadRequest::DownloadInterruptReason reason);

    std::unique_ptr<IDownloadUi> m_ui;
    QSet<quint32> m_failed; // downloads the user has been told about already
    SkinUse *m_skins = nullptr;
    std::function<qint64()> m_lastUserInput;
    bool m_asking = false;               // a save question is open
    int m_queuedLeft = 0;                // downloads still taken as the user's after a question
    QDeadlineTimer m_queuedUntil;        // until when they may come
    bool m_queueFullTold = false;        // the notice of too many has been shown for this lot
    QList<QDeadlineTimer> m_unrequested; // when the recent unrequested downloads run out
    QDeadlineTimer m_refusalQuietUntil; // one notice of refusals per period
};

} // namespace kv
