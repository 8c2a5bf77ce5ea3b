// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloadmanager.h"

#include "core/programfile.h"
#include "skins/skinuse.h"
#include "texts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace kv {

using Request = QWebEngineDownloadRequest;

DownloadManager::DownloadManager(QWebEngineProfile *profile, std::unique_ptr<IDownloadUi> ui, QObject *parent)
    : QObject(parent)
    , m_ui(std::move(ui))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadManager::handle);
}

DownloadManager::~DownloadManager() = default;

QString DownloadManager::defaultFolder()
{
    // A download folder that is the home folder itself (or none at all) would put the files,
    // hidden ones included, straight into the home folder.
    const QString home = QDir::homePath();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || QDir(folder) == QDir(home))
        folder = home + QStringLiteral("/Downloads");
    // When it cannot be made, the save question shows it all the same and the user picks another.
    QDir().mkpath(folder);
    return folder;
}

QString DownloadManager::safeFileName(const QString &suggestedName)
{
    // The name comes from the server or the page: only its last part may name a file here,
    // whichever separator it uses, and it may not hide the file or smuggle control characters.
    QString name = suggestedName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // File systems take 255 bytes; keep the type at the end when the name is cut.
    constexpr qsizetype MaxBytes = 200;
    if (name.toUtf8().size() > MaxBytes) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        QString suffix = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        QString base = name.left(name.size() - suffix.size());
        while (!base.isEmpty() && (base + suffix).toUtf8().size() > MaxBytes) {
            base.chop(1);
            if (!base.isEmpty() && base.back().isHighSurrogate())
                base.chop(1);
        }
        name = base.trimmed() + suffix;
    }
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QString DownloadManager::proposedPath(const QString &folder, const QString &suggestedName)
{
    const QString name = safeFileName(suggestedName);
    const QDir dir(folder);
    QString path = dir.filePath(name);
    if (!QFileInfo::exists(path))
        return path;

    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const bool hasSuffix = !suffix.isEmpty() && !info.completeBaseName().isEmpty();
    const QString base = hasSuffix ? name.left(name.size() - suffix.size() - 1) : name;
    for (int n = 1;; ++n) {
        const QString numbered = hasSuffix ? QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix)
                                           : QStringLiteral("%1 (%2)").arg(base).arg(n);
        path = dir.filePath(numbered);
        if (!QFileInfo::exists(path))
            return path;
    }
}

namespace {

qint64 now()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

} // namespace

bool DownloadManager::userActedSince(qint64 since) const
{
    const qint64 last = m_lastUserInput ? m_lastUserInput() : -1;
    return last >= 0 && last >= since;
}

bool DownloadManager::mayAskUnrequested()
{
    m_unrequested.removeIf([](const QDeadlineTimer &until) { return until.hasExpired(); });
    if (m_unrequested.size() >= UnrequestedLimit)
        return false;
    m_unrequested.append(QDeadlineTimer(UnrequestedPeriodMs));
    return true;
}

void DownloadManager::refuse(Request *download)
{
    download->cancel();
    if (!m_refusalQuietUntil.hasExpired())
        return;
    m_refusalQuietUntil = QDeadlineTimer(UnrequestedPeriodMs);
    m_ui->inform(IDownloadUi::Notice::Refused, BrowserTexts::refusedTitle, BrowserTexts::refusedText);
}

void DownloadManager::handle(Request *download)
{
    if (download->state() != Request::DownloadRequested)
        return;
    // The engine wants an answer before this returns, so the question waits here. Should a
    // request come back in here meanwhile, it is refused.
    if (m_asking) {
        refuse(download);
        return;
    }
    bool own = false;
    if (!m_queuedUntil.hasExpired()) {
        // Right after a question during which the user acted: what the user clicked then,
        // a few at most.
        if (m_queuedLeft == 0) {
            download->cancel();
            if (!std::exchange(m_queueFullTold, true))
                m_ui->inform(IDownloadUi::Notice::Refused, BrowserTexts::refusedTitle, BrowserTexts::queueFullText);
            return;
        }
        --m_queuedLeft;
        own = true;
    } else {
        own = userActedSince(now() - UserGestureMs);
    }
    if (!own && !mayAskUnrequested()) {
        refuse(download);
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

qint64 DownloadManager::beginQuestion()
{
    m_asking = true;
    return now();
}

void DownloadManager::endQuestion(qint64 openedAt)
{
    m_asking = false;
    if (userActedSince(openedAt)) {
        // The user clicked or typed in the page while the question was open: the engine
        // hands over what that started only now.
        m_queuedLeft = QueueLimit;
        m_queueFullTold = false;
        m_queuedUntil = QDeadlineTimer(QueuedWithinMs);
    } else if (!m_queuedUntil.hasExpired()) {
        // Those still to come could not come while this question was open either.
        m_queuedUntil = QDeadlineTimer(QueuedWithinMs);
    }
}

QString DownloadManager::askSavePath(const QString &proposedPath)
{
    const qint64 openedAt = beginQuestion();
    const QString path = m_ui->askSavePath(BrowserTexts::saveTitle, proposedPath);
    endQuestion(openedAt);
    return path;
}

bool DownloadManager::confirm(const QString &title, const QString &text)
{
    const qint64 openedAt = beginQuestion();
    const bool yes = m_ui->confirm(title, text);
    endQuestion(openedAt);
    return yes;
}

QString DownloadManager::chooseTarget(const QString &suggestedName)
{
    QString path = proposedPath(defaultFolder(), suggestedName);
    for (;;) {
        path = askSavePath(path);
        if (path.isEmpty())
            return {};
        if (!QFileInfo::exists(path) || confirm(BrowserTexts::overwriteTitle, BrowserTexts::overwriteText(path)))
            return path;
        // No to replacing: back to the choice of a name, as the user may want another one.
    }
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
            return done;
        }
        using Verdict = SkinInspection::Verdict;
        const Verdict verdict = inspection.verdict;
        if (verdict == Verdict::Refused || verdict == Verdict::ModernSkin || verdict == Verdict::UnknownMethod
            || verdict == Verdict::Unusable) {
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
    m_ui->inform(IDownloadUi::Notice::Failed, BrowserTexts::failedTitle, BrowserTexts::failedText(fileName, reason));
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
