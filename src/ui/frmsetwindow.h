#pragma once

#include "frmset.h"
#include "linkbuttonarray.h"
#include "platform/iform.h"
#include "platform/qtmessagebox.h"

#include <QWidget>

#include <memory>

namespace kv {

class ButtonFrame;
class WebPane;

// The program-wide services the window's handlers call on.
struct AppServices
{
    IApplication &app;
    IAutomation &automation;
    IShell &shell;
    IPictureLoader &pictureLoader;
    const AnsiCodePage &codePage;
};

// The main window: builds the controls with their stored properties and forwards the
// window's events to the handlers in frmSet.
class FrmSetWindow : public QWidget, public IForm
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{890, 550};

    explicit FrmSetWindow(const AppServices &services, QWidget *parent = nullptr);
    ~FrmSetWindow() override;

    // Runs the load handler; the caller shows the window only if the program still runs.
    void load();
    bool hasEnded() const { return m_ended; }
    void showCentred();
    // Ends the program the way the exit button does (a logout, Ctrl+C).
    void endProgram();
    // Whether the browser engine starts by itself once the window has been painted.
    void setStartEngineAfterFirstPaint(bool on) { m_startEngineAfterFirstPaint = on; }

    void setCaption(const QString &caption) override;
    QString caption() const override;
    float scaleWidth() const override;
    float scaleHeight() const override;
    WindowHandle hWnd() const override;

    ButtonFrame *fraButton() const { return m_frame; }
    WebPane *webMain() const { return m_pane; }
    LinkButton *imgLink(int index) const { return m_buttons.button(index); }
    frmSet &handlers() { return *m_logic; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void createButtons();
    void createShortcuts();
    template<typename Handler>
    void dispatch(Handler &&handler);

    ButtonFrame *m_frame = nullptr;
    WebPane *m_pane = nullptr;
    LinkButtonArray m_buttons;
    QtMessageBox m_messageBox;
    IApplication &m_app;
    std::unique_ptr<frmSet> m_logic;
    bool m_ended = false;
    bool m_startEngineAfterFirstPaint = true;
    bool m_painted = false;
    bool m_centreWithFrame = false;
};

} // namespace kv
