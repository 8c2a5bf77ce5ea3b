// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"
#include "gui/webpane.h"

#include <QWidget>

class QLabel;

namespace kv {

// The browser pane's place in the window, there from the start. It takes the window's
// navigations and browser keys at once and hands them to the pane once the pane exists (the
// latest navigation asked for before then is sent as soon as it does); until then, or when the
// pane cannot be made, it shows the window's background.
class BrowserPaneHost : public QWidget, public BrowserPanePort
{
    Q_OBJECT
public:
    // The pane is made with desktop and skins (what uses a downloaded skin; none: no download
    // is offered as a skin).
    BrowserPaneHost(DesktopOpenerPort &desktop, SkinUse *skins, QWidget *parent = nullptr);

    void navigate(const QString &address) override;
    void setWidth(float width) override;
    void setHeight(float height) override;

    // What uses a downloaded skin, as the host was made with.
    SkinUse *skinUse() const { return m_skins; }
    // Makes the pane through the factory, once; false when there is none (the factory failed,
    // now or before), and the place then says so.
    bool createPane(const WebPaneFactory &factory);
    // The pane; null until it has been made.
    WebPane *pane() const { return m_pane; }

    void reload();
    void back();
    void forward();
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void openFindBar();
    // Hands a file dropped on the window to the pane; nothing before the pane exists.
    void offerFile(const QString &path);

signals:
    void navigationFailed(const QString &address);
    void pageKeepsCrashing();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    template<typename Key>
    void forwardKey(Key key);

    DesktopOpenerPort &m_desktop;
    SkinUse *const m_skins;
    WebPane *m_pane = nullptr;
    QLabel *m_failure = nullptr;
    bool m_tried = false;
    QString m_pending; // asked for before the pane existed; empty when nothing is
};

} // namespace kv
