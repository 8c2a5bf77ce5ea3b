// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/downloaduiport.h"

#include <QHash>
#include <QPointer>

class QDialog;
class QProgressDialog;
class QWidget;

namespace kv {

class DesktopOpenerPort;

// The download questions and notices as Qt dialogs over the window. Files and folders go to
// the desktop through its port; a skin goes to the players through the skin use the download
// logic names with it. zoom gives the pane's zoom factor, at which a skin's preview is shown
// (none: 1).
class DownloadDialogs : public DownloadUiPort
{
public:
    DownloadDialogs(QWidget *parent, DesktopOpenerPort &desktop, std::function<qreal()> zoom = {});
    ~DownloadDialogs() override;

    QString askSavePath(const QString &title, const QString &proposedPath) override;
    bool confirm(const QString &title, const QString &text) override;
    void inform(Notice kind, const QString &title, const QString &text) override;
    void informDone(const FinishedDownload &done) override;
    void openProgress(quint32 id, const QString &label, std::function<void()> cancel) override;
    void updateProgress(quint32 id, qint64 received, qint64 total) override;
    void closeProgress(quint32 id) override;

private:

    QPointer<QWidget> m_parent;
    DesktopOpenerPort &m_desktop;
    const std::function<qreal()> m_zoom;
    QHash<quint32, QPointer<QProgressDialog>> m_progress;
};

} // namespace kv
