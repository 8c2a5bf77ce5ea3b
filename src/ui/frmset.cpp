#include "frmset.h"

#include "app/module1.h"
#include "communityaddresses.h"
#include "platform/resumenext.h"
#include "settings/ansicodepage.h"
#include "settings/cinifile.h"

namespace kv {

namespace {
constexpr float FrameToPaneGap = 3.0f; // pixels at every resolution
const QString ErrorPageName = QStringLiteral("kverror.mht");
} // namespace

frmSet::frmSet(const FrmSetPlatform &platform)
    : m_p(platform)
{
}

void frmSet::Form_Load()
{
    resumeNext([&] { m_p.form.setCaption(WelcomeCaption); });
    resumeNext([&] { m_p.webMain.navigate(Community::HomePageUrl); });
    resumeNext([&] {
        QString productId = ProductId; // a fresh copy: whatever the component does to it is dropped
        Module1::NotifyLaunch(productId, m_p.app, m_p.automation);
    });
}

void frmSet::Form_Resize()
{
    resumeNext([&] { m_p.fraButton.setHeight(m_p.form.scaleHeight()); });
    resumeNext([&] { m_p.webMain.setWidth(m_p.form.scaleWidth() - m_p.fraButton.width() - FrameToPaneGap); });
    resumeNext([&] { m_p.webMain.setHeight(m_p.form.scaleHeight() - FrameToPaneGap); });
}

void frmSet::imgLink_Click(qint16 Index)
{
    QString chosen;
    switch (Index) {
    case 0:
        break;
    case 1:
        resumeNext([&] { chosen = Community::SkinIndexUrl; });
        resumeNext([&] { m_p.webMain.navigate(chosen); });
        break;
    case 2:
        resumeNext([&] { chosen = Community::ForumUrl; });
        resumeNext([&] { m_p.webMain.navigate(chosen); });
        break;
    case 3:
        resumeNext([&] { chosen = Community::SiteUrl; });
        resumeNext([&] { m_p.webMain.navigate(chosen); });
        break;
    case 10:
        m_p.app.end(); // does not return
        break;
    default:
        resumeNext([&] { chosen = Community::SiteUrl; });
        resumeNext([&] {
            constexpr int SwShow = 5;
            m_p.shell.shellExecute(m_p.form.hWnd(), QStringLiteral("open"), chosen, QString(""), QString(""), SwShow);
        });
        break;
    }
    if (resumeNextCondition([&] { return chosen.isEmpty(); }))
        resumeNext([&] { m_p.messageBox.msgBox(NoLinkNotice, NoticeTitle); });
}

void frmSet::webMain_NavigateError(const QString &URL)
{
    if (resumeNextCondition([&] { return URL == Community::HomePageUrl; }))
        resumeNext([&] { navigateToErrorPage(); });
}

void frmSet::webMain_PageKeepsCrashing()
{
    resumeNext([&] { navigateToErrorPage(); });
}

void frmSet::navigateToErrorPage()
{
    m_p.webMain.navigate(m_p.app.path() + QLatin1Char('/') + ErrorPageName);
}

void frmSet::LoadButtonConfig()
{
    QString iniPath;
    std::unique_ptr<CINIFile> ini;
    QString picturePath;

    resumeNext([&] { iniPath = m_p.app.path() + QStringLiteral("/config.ini"); });
    resumeNext([&] { m_p.form.setCaption(ConfigCaption); });
    resumeNext([&] { m_p.webMain.navigate(Community::HomePageUrl); });
    resumeNext([&] { ini = std::make_unique<CINIFile>(m_p.codePage); });
    const auto iniFile = [&]() -> CINIFile & {
        if (!ini)
            throw PlatformError("no INI accessor");
        return *ini;
    };
    resumeNext([&] { iniFile().setINIFileName(iniPath); });
    for (int i = 1; i <= 7; ++i) {
        resumeNext([&] {
            QString section = QStringLiteral("Button") + QString::number(i);
            QString key = QStringLiteral("img");
            picturePath = trimSpaces(iniFile().GetIniKey(section, key));
        });
        resumeNext([&] {
            picturePath.replace(QStringLiteral("./"), m_p.app.path() + QLatin1Char('/'));
        });
        resumeNext([&] {
            IImage &button = m_p.imgLink.item(i);
            button.setPicture(m_p.pictureLoader.loadPicture(picturePath));
        });
        resumeNext([&] {
            QString section = QStringLiteral("Button") + QString::number(i);
            QString key = QStringLiteral("link");
            strLink[static_cast<size_t>(i)] = trimSpaces(iniFile().GetIniKey(section, key));
        });
    }
    ini.reset(); // released at the end of the run, whatever failed
}

} // namespace kv
