// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/panelcontroller.h"

#include "communityaddresses.h"
#include "core/failurepolicy.h"
#include "core/launchguard.h"
#include "core/coretexts.h"
#include "settings/ansicodepage.h"
#include "settings/inifile.h"

namespace kv {

namespace {
constexpr float FrameToPaneGap = 3.0f; // pixels at every resolution
const QString ErrorPageName = QStringLiteral("kverror.mht");
const QString ButtonConfigName = QStringLiteral("config.ini");
} // namespace

PanelController::PanelController(const PanelPorts &ports)
    : m_ports(ports)
{
}

void PanelController::onLoad()
{
    skipOnFailure([&] { m_ports.window.setTitle(CoreTexts::welcomeTitle); });
    skipOnFailure([&] { m_ports.browser.navigate(Community::HomePageUrl); });
    skipOnFailure([&] {
        LaunchGuard::announceLaunch(LaunchGuard::productId, m_ports.program.application, m_ports.program.automation);
    });
}

void PanelController::onResize()
{
    WindowPort &window = m_ports.window;
    skipOnFailure([&] { m_ports.buttonFrame.setHeight(window.clientHeight()); });
    skipOnFailure([&] {
        m_ports.browser.setWidth(window.clientWidth() - m_ports.buttonFrame.width() - FrameToPaneGap);
    });
    skipOnFailure([&] { m_ports.browser.setHeight(window.clientHeight() - FrameToPaneGap); });
}

void PanelController::onLinkClicked(int index)
{
    QString chosen;
    switch (index) {
    case 0:
        break;
    case 1:
        skipOnFailure([&] { chosen = Community::SkinIndexUrl; });
        skipOnFailure([&] { m_ports.browser.navigate(chosen); });
        break;
    case 2:
        skipOnFailure([&] { chosen = Community::ForumUrl; });
        skipOnFailure([&] { m_ports.browser.navigate(chosen); });
        break;
    case 3:
        skipOnFailure([&] { chosen = Community::SiteUrl; });
        skipOnFailure([&] { m_ports.browser.navigate(chosen); });
        break;
    case ExitButton:
        m_ports.program.application.end(); // does not return
        break;
    default:
        skipOnFailure([&] { chosen = Community::SiteUrl; });
        skipOnFailure([&] { m_ports.program.desktop.openAddress(chosen); });
        break;
    }
    if (trueOnFailure([&] { return chosen.isEmpty(); }))
        skipOnFailure([&] { m_ports.messageBox.showNotice(CoreTexts::noLinkNotice, CoreTexts::noticeTitle); });
}

void PanelController::onNavigationFailed(const QString &address)
{
    if (trueOnFailure([&] { return address == Community::HomePageUrl; }))
        skipOnFailure([&] { showErrorPage(); });
}

void PanelController::onPageKeepsCrashing()
{
    skipOnFailure([&] { showErrorPage(); });
}

void PanelController::showErrorPage()
{
    m_ports.browser.navigate(m_ports.program.application.programFolder() + QLatin1Char('/') + ErrorPageName);
}

void PanelController::loadButtonConfig()
{
    ApplicationPort &application = m_ports.program.application;
    QString iniPath;
    std::unique_ptr<IniFile> ini;
    QString picturePath;

    skipOnFailure([&] { iniPath = application.programFolder() + QLatin1Char('/') + ButtonConfigName; });
    skipOnFailure([&] { m_ports.window.setTitle(CoreTexts::configTitle); });
    skipOnFailure([&] { m_ports.browser.navigate(Community::HomePageUrl); });
    ini = std::make_unique<IniFile>(m_ports.program.codePage);
    skipOnFailure([&] { ini->setFileName(iniPath); });
    for (int i = 1; i <= 7; ++i) {
        const QString section = QStringLiteral("Button") + QString::number(i);
        skipOnFailure([&] { picturePath = trimSpaces(ini->value(section, QStringLiteral("img"))); });
        skipOnFailure([&] {
            picturePath.replace(QStringLiteral("./"), application.programFolder() + QLatin1Char('/'));
        });
        skipOnFailure([&] {
            m_ports.buttons.button(i).setPicture(m_ports.program.pictureLoader.load(picturePath));
        });
        skipOnFailure([&] {
            m_buttonLinks[static_cast<size_t>(i)] = trimSpaces(ini->value(section, QStringLiteral("link")));
        });
    }
}

} // namespace kv
