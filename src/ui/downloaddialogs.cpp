#include "downloaddialogs.h"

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
    for (const QPointer<QProgressDialog> &dialog : std::as_const(m_progress))
        delete dialog.data();
}

QString DownloadDialogs::askSavePath(const QString &title, const QString &proposedPath)
{
    // Replacing a file is asked by the download logic, in its own words.
    return QFileDialog::getSaveFileName(m_parent, title, proposedPath, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool DownloadDialogs::confirm(const QString &title, const QString &text)
{
    return QMessageBox::question(m_parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void DownloadDialogs::inform(Notice kind, const QString &title, const QString &text)
{
    // Not modal: the notice comes from inside the engine's callbacks, which must not wait.
    auto *box = new QMessageBox(kind == Notice::Done ? QMessageBox::Information : QMessageBox::Warning, title,
                                text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void DownloadDialogs::openProgress(quint32 id, const QString &label, std::function<void()> cancel)
{
    auto *dialog = new QProgressDialog(label, QStringLiteral("取消下载"), 0, 0, m_parent);
    dialog->setWindowTitle(QStringLiteral("下载"));
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [cancel = std::move(cancel)] { cancel(); });
    m_progress.insert(id, dialog);
    dialog->show();
}

void DownloadDialogs::updateProgress(quint32 id, qint64 received, qint64 total)
{
    QProgressDialog *dialog = m_progress.value(id);
    if (!dialog)
        return;
    if (total <= 0) {
        dialog->setRange(0, 0); // size unknown: a busy bar
        return;
    }
    const qint64 unit = total > std::numeric_limits<int>::max() ? ProgressUnit : 1;
    dialog->setRange(0, int(total / unit));
    dialog->setValue(int(qMin(received, total) / unit));
}

void DownloadDialogs::closeProgress(quint32 id)
{
    if (QProgressDialog *dialog = m_progress.take(id)) {
        // Closing a progress dialog counts as pressing its cancel button.
        QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
        dialog->close();
    }
}

} // namespace kv
