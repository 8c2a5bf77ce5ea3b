// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/browserpanehost.h"

#include "core/pageaddress.h"
#include "core/platformerror.h"
#include "gui/guitexts.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QtDebug>

#include <utility>

namespace kv {

BrowserPaneHost::BrowserPaneHost(DesktopOpenerPort &desktop, SkinUse *skins, QWidget *parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_skins(skins)
{
    setObjectName(QStringLiteral("browserPaneHost"));
    setFocusPolicy(Qt::StrongFocus);
}

void BrowserPaneHost::navigate(const QString &address)
{
    // Refused here as the pane would refuse it, whether or not the pane exists yet.
    if (!PageAddress::toUrl(address).isValid())
        throw PlatformError("invalid address");
    if (m_pane)
        m_pane->navigate(address);
    else
        m_pending = address;
}

void BrowserPaneHost::setWidth(float width)
{
    if (!(width >= 0))
        throw PlatformError("invalid width");
    resize(qRound(width), height());
}

void BrowserPaneHost::setHeight(float height)
{
    if (!(height >= 0))
        throw PlatformError("invalid height");
    resize(width(), qRound(height));
}

bool BrowserPaneHost::createPane(const WebPaneFactory &factory)
{
    if (m_tried)
        return m_pane != nullptr;
    m_tried = true;
    // The callbacks go through this widget's signals, and stop with it.
    QPointer<BrowserPaneHost> self(this);
    WebPaneContext context{m_desktop, m_skins,
                           [self](const QString &address) {
                               if (self)
                                   emit self->navigationFailed(address);
                           },
                           [self] {
                               if (self)
                                   emit self->pageKeepsCrashing();
                           }};
    m_pane = factory ? factory(this, context) : nullptr;
    if (!m_pane) {
        m_failure = new QLabel(GuiTexts::browserMissing, this);
        m_failure->setObjectName(QStringLiteral("browserMissing"));
        m_failure->setAlignment(Qt::AlignCenter);
        m_failure->setWordWrap(true);
        m_failure->setGeometry(rect());
        m_failure->show();
        return false;
    }
    QWidget *widget = m_pane->widget();
    widget->setGeometry(rect());
    widget->show();
    // Takes the focus along when this place has it.
    setFocusProxy(widget);
    if (!m_pending.isEmpty()) {
        try {
            m_pane->navigate(std::exchange(m_pending, QString()));
        } catch (const std::exception &e) {
            qWarning("kvvelmoria: the page asked for at start could not be shown: %s", e.what());
        }
    }
    return true;
}

void BrowserPaneHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_pane)
        m_pane->widget()->setGeometry(rect());
    if (m_failure)
        m_failure->setGeometry(rect());
}

template<typename Key>
void BrowserPaneHost::forwardKey(Key key)
{
    // Like a browser without a page: nothing until the pane exists.
    if (m_pane)
        (m_pane->*key)();
}

void BrowserPaneHost::reload() { forwardKey(&WebPane::reload); }
void BrowserPaneHost::back() { forwardKey(&WebPane::back); }
void BrowserPaneHost::forward() { forwardKey(&WebPane::forward); }
void BrowserPaneHost::zoomIn() { forwardKey(&WebPane::zoomIn); }
void BrowserPaneHost::zoomOut() { forwardKey(&WebPane::zoomOut); }
void BrowserPaneHost::resetZoom() { forwardKey(&WebPane::resetZoom); }
void BrowserPaneHost::openFindBar() { forwardKey(&WebPane::openFindBar); }

void BrowserPaneHost::offerFile(const QString &path)
{
    if (m_pane)
        m_pane->offerFile(path);
}

} // namespace kv
