// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/downloadmanager.h"

#include "core/programfile.h"
#include "browser/downloadnames.h"
#include "skins/skinuse.h"
#include "browser/browsertexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineProfile>

namespace kv {

using Request = QWebEngineDownloadRequest;

DownloadManager::DownloadManager(QWebEngineProfile *profile, std::unique_ptr<DownloadUiPort> ui, SkinUse *skins,
                                 std::function<qint64()> lastUserInput, const DownloadLimits &limits, QObject *parent)
    : QObject(parent)
    , m_ui(std::move(ui))
    , m_skins(skins)
    , m_lastUserInput(std::move(lastUserInput))
    , m_requests(limits)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadManager::handle);
}

DownloadManager::~DownloadManager() = default;

namespace {

qint64 now()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

} // namespace

qint64 DownloadManager::lastUserInput() const
{
    return m_lastUserInput ? m_lastUserInput() : -1;
}

void DownloadManager::refuse(Request *download, DownloadRequests::Notice notice)
{
    download->cancel();
    switch (notice) {
    case DownloadRequests::Notice::None:
        break;
    case DownloadRequests::Notice::Refused:
        m_ui->inform(DownloadUiPort::Notice::Refused, BrowserTexts::refusedTitle, BrowserTexts::refusedText);
        break;
    case DownloadRequests::Notice::QueueFull:
        m_ui->inform(DownloadUiPort::Notice::Refused, BrowserTexts::refusedTitle, BrowserTexts::queueFullText);
        break;
    }
}

void DownloadManager::handle(Request *download)
{
    if (download->state() != Request::DownloadRequested)
        return;
    // The engine wants an answer before this returns, so the question waits here.
    const DownloadRequests::Answer answer = m_requests.requested(now(), lastUserInput());
    if (!answer.ask) {
        refuse(download, answer.notice);
        return;
    }
    const QPointer<Request> guarded(download);
    const QString path = chooseTarget(download->suggestedFileName());
    if (!guarded || guarded->state() != Request::DownloadRequested)
        return;
    if (path.isEmpty()) {
        download->cancel(); // the user said no
        return;
    }
    const QFileInfo target(path);
    // The engine drops a download quietly when it cannot create the folder: tell the user.
    if (!QDir().mkpath(target.absolutePath())) {
        download->cancel();
        informFailed(target.fileName(), Request::FileFailed);
        return;
    }
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    track(download);
    download->accept();
}

QString DownloadManager::askSavePath(const QString &proposedPath)
{
    m_requests.questionOpened(now());
    const QString path = m_ui->askSavePath(BrowserTexts::saveTitle, proposedPath);
    m_requests.questionClosed(now(), lastUserInput());
    return path;
}

bool DownloadManager::confirm(const QString &title, const QString &text)
{
    m_requests.questionOpened(now());
    const bool yes = m_ui->confirm(title, text);
    m_requests.questionClosed(now(), lastUserInput());
    return yes;
}

QString DownloadManager::chooseTarget(const QString &suggestedName)
{
    QString path = DownloadNames::proposedPath(DownloadNames::defaultFolder(), suggestedName);
    for (;;) {
        path = askSavePath(path);
        if (path.isEmpty())
            return {};
        if (!QFileInfo::exists(path) || confirm(BrowserTexts::overwriteTitle, BrowserTexts::overwriteText(path)))
            return path;
        // No to replacing: back to the choice of a name, as the user may want another one.
    }
}

void DownloadManager::offer(const QString &path)
{
    FinishedDownload done = describeFinished(path);
    done.title = BrowserTexts::droppedTitle;
    done.text = BrowserTexts::droppedText(path);
    m_ui->informDone(done);
}

FinishedDownload DownloadManager::describeFinished(const QString &path) const
{
    FinishedDownload done;
    done.title = BrowserTexts::doneTitle;
    done.text = BrowserTexts::doneText(path);
    done.path = path;
    // A skin is an archive, never a program; one that cannot be used is not offered at all.
    if (m_skins) {
        const SkinInspection inspection = m_skins->inspect(QFile::encodeName(path));
        if (inspection.usable()) {
            done.offer = FinishedDownload::Offer::UseSkin;
            done.note = inspection.verdict == SkinInspection::Verdict::Pack
                            ? BrowserTexts::skinPackNote(int(inspection.skins.size()))
                            : BrowserTexts::skinNote;
            done.pictures = inspection.pictures;
            done.skin = inspection;
            done.skins = m_skins;
            return done;
        }
        if (isSkinNotice(inspection)) {
            done.offer = FinishedDownload::Offer::SkinRefused;
            done.note = inspection.reason;
            return done;
        }
    }
    if (ProgramFile::isProgram(path)) {
        done.offer = FinishedDownload::Offer::FolderOnly;
        done.note = BrowserTexts::programNote;
    }
    return done;
}

void DownloadManager::track(Request *download)
{
    const quint32 id = download->id();
    const QPointer<Request> guarded(download);
    m_ui->openProgress(id, BrowserTexts::progressLabel(download->downloadFileName()), [guarded] {
        if (guarded && !guarded->isFinished())
            guarded->cancel();
    });
    const auto update = [this, download, id] {
        m_ui->updateProgress(id, download->receivedBytes(), download->totalBytes());
    };
    connect(download, &Request::receivedBytesChanged, this, update);
    connect(download, &Request::totalBytesChanged, this, update);
    connect(download, &Request::stateChanged, this,
            [this, download](Request::DownloadState state) { finish(download, state); });
    // When the connection breaks, the engine keeps the download "in progress" and waits on a
    // retry that may never end; the user would watch a stuck progress bar. Stop it and say so.
    connect(download, &Request::interruptReasonChanged, this, [this, download] {
        if (download->isFinished() || download->interruptReason() == Request::NoReason
            || m_failed.contains(download->id()))
            return;
        const Request::DownloadInterruptReason reason = download->interruptReason();
        m_ui->closeProgress(download->id());
        informFailed(download->downloadFileName(), reason);
        m_failed.insert(download->id());
        download->cancel();
    });
}

void DownloadManager::informFailed(const QString &fileName, Request::DownloadInterruptReason reason)
{
    m_ui->inform(DownloadUiPort::Notice::Failed, BrowserTexts::failedTitle, BrowserTexts::failedText(fileName, reason));
}

void DownloadManager::finish(Request *download, Request::DownloadState state)
{
    const QString path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    switch (state) {
    case Request::DownloadCompleted:
        m_ui->closeProgress(download->id());
        m_ui->informDone(describeFinished(path));
        break;
    case Request::DownloadInterrupted:
        m_ui->closeProgress(download->id());
        if (m_failed.contains(download->id()))
            break; // already told
        informFailed(download->downloadFileName(), download->interruptReason());
        break;
    case Request::DownloadCancelled:
        // Cancelled by the user (or by the program ending): nothing to tell.
        m_ui->closeProgress(download->id());
        break;
    case Request::DownloadRequested:
    case Request::DownloadInProgress:
        break;
    }
}

} // namespace kv
