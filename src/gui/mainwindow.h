// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/panelcontroller.h"
#include "core/ports.h"
#include "gui/webpane.h"
#include "gui/noticebox.h"
#include "gui/picturebuttoncolumn.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <utility>

class QMimeData;

namespace kv {

class BrowserPaneHost;
class ButtonFrame;

// The main window: builds the controls with their stored properties and forwards the
// window's events to the PanelController.
class MainWindow : public QWidget, public WindowPort
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{890, 550};

    // A downloaded skin goes to skins (none: no download is offered as a skin).
    explicit MainWindow(const ProgramPorts &program, SkinUse *skins = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Runs the load handler; the caller shows the window only if the program still runs.
    void load();
    bool hasEnded() const { return m_application.hasEnded(); }
    void showCentred();
    // Ends the program the way the exit button does (a logout, Ctrl+C).
    void endProgram();
    // What makes the browser pane, right after the window's first paint; none (the default):
    // the pane's place stays empty until someone calls browserPane()->createPane().
    void setWebPaneFactory(WebPaneFactory factory) { m_paneFactory = std::move(factory); }

    void setTitle(const QString &title) override;
    float clientWidth() const override;
    float clientHeight() const override;

    ButtonFrame *buttonFrame() const { return m_frame; }
    BrowserPaneHost *browserPane() const { return m_pane; }
    PictureButton *pictureButton(int index) const { return m_buttons.at(index); }
    PanelController &controller() { return *m_controller; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createButtons();
    void createShortcuts();
    QStringList droppedSkins(const QMimeData *data);
    template<typename Handler>
    void dispatch(Handler &&handler);

    ButtonFrame *m_frame = nullptr;
    BrowserPaneHost *m_pane = nullptr;
    PictureButtonColumn m_buttons;
    NoticeBox m_noticeBox;
    ApplicationPort &m_application;
    std::unique_ptr<PanelController> m_controller;
    WebPaneFactory m_paneFactory;
    // The files of the drag under way and which of them are skins: a drag sends many events.
    QList<QUrl> m_dragUrls;
    QStringList m_dragSkins;
    bool m_painted = false;
    bool m_centreWithFrame = false;
};

} // namespace kv
