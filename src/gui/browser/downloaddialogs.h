// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "idownloadui.h"

#include <QHash>
#include <QPointer>

// Shows the download logic's questions and notices as Qt dialogs: a question returns once it is
// answered, while notices and progress dialogs stay open after the call, the latter found again by
// download id.
class QProgressDialog;
class QWidget;

namespace kv {

// The download questions and notices as Qt dialogs over the window.
class DownloadDialogs : public IDownloadUi
{
public:
    explicit DownloadDialogs(QWidget *parent);
    ~DownloadDialogs() override;

    QString askSavePath(const QString &title, const QString &proposedPath) override;
    bool confirm(const QString &title, const QString &text) override;
    void inform(Notice kind, const QString &title, const QString &text) override;
    void informDone(const QString &title, const QString &text, const QString &path) override;
    void openProgress(quint32 id, const QString &label, std::function<void()> cancel) override;
    void updateProgress(quint32 id, qint64 received, qint64 total) override;
    void closeProgress(quint32 id) override;

private:
    QPointer<QWidget> m_parent;
    // Guarded pointers, because the dialogs delete themselves on closing; an entry may be null
    // until closeProgress() removes it.
    QHash<quint32, QPointer<QProgressDialog>> m_progress;
};

} // namespace kv
