// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloaddialogs.h"

#include "desktopfiles.h"
#include "dialogwait.h"
#include "texts.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include <limits>

namespace kv {

namespace {
// QProgressDialog counts in int; large files are shown in KiB.
constexpr qint64 ProgressUnit = 1024;
}

DownloadDialogs::DownloadDialogs(QWidget *parent)
    : m_parent(parent)
{
}

DownloadDialogs::~DownloadDialogs()
{
    // Qt may already have deleted a dialog, on closing or along with its parent; its pointer is
    // then null and the delete does nothing. Deleting sends no close event, so the cancel
    // callbacks do not run.
    for (const QPointer<QProgressDialog> &dialog : std::as_const(m_progress))
        delete dialog.data();
}

QString DownloadDialogs::askSavePath(const QString &title, const QString &proposedPath)
{
    auto *dialog = new QFileDialog(m_parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Replacing a file is asked by the download logic, in its own words.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(proposedPath);
    // The dialog can be destroyed together with its parent while the wait runs. The guard then
    // turns null, the answer counts as a refusal, and nothing is deleted twice.
    const QPointer<QFileDialog> guard(dialog);
    const bool accepted = waitForAnswer(dialog) == QDialog::Accepted;
    // An empty path means that no file was chosen; DownloadManager cancels the download on it.
    const QString path = accepted && guard ? guard->selectedFiles().value(0) : QString();
    delete guard.data();
    return path;
}

bool DownloadDialogs::confirm(const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box->setDefaultButton(QMessageBox::No);
    const QPointer<QMessageBox> guard(box);
    bool yes = false;
    // Writing to a local by reference works because the box, and this connection with it, is gone
    // before the method returns.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&yes, box](QAbstractButton *button) { yes = box->standardButton(button) == QMessageBox::Yes; });
    // The No button also ends the wait with a result other than Rejected, so the clicked button
    // has to be checked as well. Closing the box without a click leaves yes false.
    const bool answered = waitForAnswer(box) != QDialog::Rejected;
    delete guard.data();
    return answered && yes;
}

void DownloadDialogs::inform(Notice kind, const QString &title, const QString &text)
{
    // Not modal: the notice comes from inside the engine's callbacks, which must not wait.
    auto *box = new QMessageBox(kind == Notice::Failed ? QMessageBox::Warning : QMessageBox::Information, title,
                                text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void DownloadDialogs::informDone(const QString &title, const QString &text, const QString &path)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Close, m_parent);
    box->setObjectName(QStringLiteral("downloadDone"));
    QPushButton *open = box->addButton(BrowserTexts::openLabel, QMessageBox::ActionRole);
    QPushButton *folder = box->addButton(BrowserTexts::showInFolderLabel, QMessageBox::ActionRole);
    box->setDefaultButton(open);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // The box outlives this call, so the path is captured by value. The Close button matches
    // neither pointer and does nothing more.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [open, folder, path](QAbstractButton *clicked) {
        if (clicked == open)
            DesktopFiles::open(path);
        else if (clicked == folder)
            DesktopFiles::showInFolder(path);
    });
    box->show();
}

void DownloadDialogs::openProgress(quint32 id, const QString &label, std::function<void()> cancel)
{
    auto *dialog = new QProgressDialog(label, BrowserTexts::cancelDownload, 0, 0, m_parent);
    dialog->setWindowTitle(BrowserTexts::progressTitle);
    dialog->setWindowModality(Qt::NonModal);
    // Reaching the maximum must not hide or reset the dialog; it stays until closeProgress() is
    // called for its id.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Without this, Qt would hold the dialog back for a few seconds to see whether the work is
    // short.
    dialog->setMinimumDuration(0);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [cancel = std::move(cancel)] { cancel(); });
    m_progress.insert(id, dialog);
    dialog->show();
}

void DownloadDialogs::updateProgress(quint32 id, qint64 received, qint64 total)
{
    QProgressDialog *dialog = m_progress.value(id);
    // The dialog is null for an unknown id or once it has been deleted, and late progress reports
    // are then dropped.
    if (!dialog)
        return;
    if (total <= 0) {
        dialog->setRange(0, 0); // size unknown: a busy bar
        return;
    }
    // A total of 3 GiB is 3221225472 bytes, more than an int holds, so it is counted as 3145728
    // KiB. Range and value must use the same unit.
    const qint64 unit = total > std::numeric_limits<int>::max() ? ProgressUnit : 1;
    dialog->setRange(0, int(total / unit));
    dialog->setValue(int(qMin(received, total) / unit));
}

void DownloadDialogs::closeProgress(quint32 id)
{
    // Taking the entry out first means that a second call for the same id finds nothing.
    if (QProgressDialog *dialog = m_progress.take(id)) {
        // Closing a progress dialog counts as pressing its cancel button.
        QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
        dialog->close();
    }
}

} // namespace kv
