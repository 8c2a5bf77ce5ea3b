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
class SkinUse;

// The download questions and notices as Qt dialogs over the window. Files and folders go to
// the desktop through its port; a skin goes to the players through skins (none: no skin is
// ever offered, as the download logic then recognises none).
class DownloadDialogs : public DownloadUiPort
{
public:
    DownloadDialogs(QWidget *parent, DesktopOpenerPort &desktop, SkinUse *skins = nullptr);
    ~DownloadDialogs() override;

    // The pane's zoom factor, at which a skin's preview is shown; 1 when not set.
    void setZoom(std::function<qreal()> zoom) { m_zoom = std::move(zoom); }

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
    SkinUse *m_skins;
    std::function<qreal()> m_zoom;
    QHash<quint32, QPointer<QProgressDialog>> m_progress;
};

} // namespace kv
