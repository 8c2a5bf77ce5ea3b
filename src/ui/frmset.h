#pragma once

#include "platform/iapplication.h"
#include "platform/iautomation.h"
#include "platform/ibrowserpane.h"
#include "platform/iform.h"
#include "platform/iframe.h"
#include "platform/iimagearray.h"
#include "platform/imessagebox.h"
#include "platform/ipictureloader.h"
#include "platform/ishell.h"

#include <QString>

#include <array>

namespace kv {

class AnsiCodePage;

// What the main window's handlers act on: the window, its controls and the platform.
struct FrmSetPlatform
{
    IForm &form;
    IFrame &fraButton;
    IImageArray &imgLink;
    IBrowserPane &webMain;
    IApplication &app;
    IAutomation &automation;
    IMessageBox &messageBox;
    IShell &shell;
    IPictureLoader &pictureLoader;
    const AnsiCodePage &codePage;
};

// The handlers of the main window, free of any toolkit: the Qt window forwards its events here.
class frmSet
{
public:
    static inline const QString StoredCaption = QStringLiteral("Winamp皮肤社区-Tavik搜集");
    static inline const QString WelcomeCaption = QStringLiteral("欢迎来到Winamp皮肤社区-Tavik搜集");
    static inline const QString ConfigCaption = QStringLiteral("欢迎来到Winamp皮肤社区");
    static inline const QString ProductId = QStringLiteral("kvvelmoria");
    static inline const QString NoLinkNotice = QStringLiteral("未设置链接！");
    static inline const QString NoticeTitle = QStringLiteral("提示");

    explicit frmSet(const FrmSetPlatform &platform);

    void Form_Load();
    void Form_Resize();
    void imgLink_Click(qint16 Index);
    void webMain_NavigateError(const QString &URL);
    // The pane's page keeps crashing: the local error page instead of a blank pane.
    void webMain_PageKeepsCrashing();

    // Per-button link texts read by LoadButtonConfig; nothing else reads them.
    std::array<QString, 11> strLink;

private:
    friend struct FrmSetTestAccess;
    void LoadButtonConfig();
    void navigateToErrorPage();

    FrmSetPlatform m_p;
};

} // namespace kv
