#pragma once

#include "idownloadui.h"

#include <QObject>
#include <QSet>
#include <QWebEngineDownloadRequest>

#include <memory>

class QWebEngineProfile;

namespace kv {

// What happens to a download of the browser pane: the user chooses where to save it (the
// download folder by default), is asked before a file is replaced, sees its progress and is
// told how it ended. No download is dropped without the user's say.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    DownloadManager(QWebEngineProfile *profile, std::unique_ptr<IDownloadUi> ui, QObject *parent = nullptr);
    ~DownloadManager() override;

    // The user's download folder; the home folder when it does not exist.
    static QString defaultFolder();
    // The path offered first: folder and suggested name, numbered ("name (1).wsz") when a
    // file of that name is already there.
    static QString proposedPath(const QString &folder, const QString &suggestedName);
    // What the user is told about a failed download: never the engine's own wording.
    static QString failureText(QWebEngineDownloadRequest::DownloadInterruptReason reason);

    static QString saveTitle();
    static QString overwriteTitle();
    static QString overwriteText(const QString &path);
    static QString progressLabel(const QString &fileName);
    static QString doneTitle();
    static QString doneText(const QString &path);
    static QString failedTitle();
    static QString failedText(const QString &fileName, QWebEngineDownloadRequest::DownloadInterruptReason reason);

    void handle(QWebEngineDownloadRequest *download);

private:
    QString chooseTarget(const QString &suggestedName);
    void track(QWebEngineDownloadRequest *download);
    void finish(QWebEngineDownloadRequest *download, QWebEngineDownloadRequest::DownloadState state);

    std::unique_ptr<IDownloadUi> m_ui;
    QSet<quint32> m_failed; // downloads the user has been told about already
};

} // namespace kv
