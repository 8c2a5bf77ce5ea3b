// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/browserpane.h"

#include "browser/browsersession.h"
#include "core/pageaddress.h"
#include "core/panelsettings.h"
#include "core/platformerror.h"
#include "browser/downloadmanager.h"
#include "browser/findbar.h"
#include "browser/navigationguard.h"
#include "browser/webpage.h"

#ifdef KV_STARTUP_TRACE
#include "core/tracemark.h"
#endif

#include <QApplication>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <iterator>

namespace kv {

namespace {

constexpr qsizetype RememberedNavigations = 16;

// The zoom steps a browser offers.
constexpr qreal ZoomSteps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

QString panelSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/panel.conf");
}

// The engine drops a scheme's default port (http://host:80/ becomes http://host/).
QUrl withoutDefaultPort(QUrl url)
{
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1;
    if (defaultPort != -1 && url.port() == defaultPort)
        url.setPort(-1);
    return url;
}

} // namespace

BrowserPane::BrowserPane(DesktopOpenerPort &desktop, SkinUse *skins, QWidget *parent, const BrowserLimits &limits)
    : QWidget(parent)
    , m_settings(std::make_unique<PanelSettings>(panelSettingsPath()))
{
    setObjectName(QStringLiteral("browserPane"));
    setFocusPolicy(Qt::StrongFocus);
    // The view's Qt Quick scene is drawn in software, as the engine's own frames are: the pane
    // shows plain pages, and no GL driver gets loaded for it (bench/README.md has the figures).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_settings->load();
    m_zoom = m_settings->zoom();
    const BrowserSession::PaneState state{
        [this] { return m_view ? m_view->zoomFactor() : m_zoom; },
        [this] { return m_lastUserInput.isValid() ? m_lastUserInput.msecsSinceReference() : -1; },
    };
    m_session = std::make_unique<BrowserSession>(this, desktop, skins, state, limits);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_session->page());
    m_view->setGeometry(rect());
    m_view->setZoomFactor(m_zoom);
#ifdef KV_STARTUP_TRACE
    traceMark("view-ready");
#endif
    m_guard = new NavigationGuard(m_session->page(), limits, this);
    connect(m_guard, &NavigationGuard::loadFailed, this, [this](const QUrl &url) { emit navigationFailed(addressText(url)); });
    connect(m_guard, &NavigationGuard::pageKeepsCrashing, this, &BrowserPane::pageKeepsCrashing);
    m_findBar = new FindBar(this);
    m_findBar->setPage(m_session->page());
    setFocusProxy(m_view);
    // The page's input goes to widgets the engine makes and replaces; watch them all here.
    qApp->installEventFilter(this);
    m_view->show();
#ifdef KV_STARTUP_TRACE
    traceMark("engine");
#endif
}

BrowserPane::~BrowserPane()
{
    qApp->removeEventFilter(this);
    // The view before its page, which goes with the session.
    delete m_view;
    m_view = nullptr;
    m_session.reset();
}

WebPage *BrowserPane::page() const
{
    return m_session->page();
}

void BrowserPane::navigate(const QString &address)
{
    const QUrl url = PageAddress::toUrl(address);
    if (!url.isValid())
        throw PlatformError("invalid address");
    m_navigated.append({url, address});
    if (m_navigated.size() > RememberedNavigations)
        m_navigated.removeFirst();
    m_guard->ask([page = page(), url] { page->show(url); });
}

bool BrowserPane::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && m_view
            && (widget == m_view || m_view->isAncestorOf(widget)))
            m_lastUserInput.start();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
    placeFindBar();
}

void BrowserPane::reload()
{
    m_guard->ask([page = page()] { page->triggerAction(QWebEnginePage::Reload); });
}

void BrowserPane::back()
{
    // Only a step the history can take is watched.
    if (page()->history()->canGoBack())
        m_guard->ask([page = page()] { page->triggerAction(QWebEnginePage::Back); });
}

void BrowserPane::forward()
{
    if (page()->history()->canGoForward())
        m_guard->ask([page = page()] { page->triggerAction(QWebEnginePage::Forward); });
}

void BrowserPane::zoomIn()
{
    for (const qreal step : ZoomSteps) {
        if (step > m_zoom + 0.001) {
            setZoom(step);
            return;
        }
    }
}

void BrowserPane::zoomOut()
{
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it) {
        if (*it < m_zoom - 0.001) {
            setZoom(*it);
            return;
        }
    }
}

void BrowserPane::resetZoom()
{
    setZoom(1.0);
}

void BrowserPane::setZoom(qreal factor)
{
    m_zoom = factor;
    m_view->setZoomFactor(factor);
    m_settings->setZoom(factor);
}

void BrowserPane::openFindBar()
{
    placeFindBar();
    m_findBar->open();
}

void BrowserPane::offerFile(const QString &path)
{
    m_session->downloads()->offer(path);
}

void BrowserPane::placeFindBar()
{
    if (!m_findBar)
        return;
    const int height = m_findBar->sizeHint().height();
    m_findBar->setGeometry(0, this->height() - height, width(), height);
}

QString BrowserPane::addressText(const QUrl &url) const
{
    const QUrl reported = withoutDefaultPort(url);
    for (auto it = m_navigated.crbegin(); it != m_navigated.crend(); ++it) {
        if (withoutDefaultPort(it->first) == reported)
            return it->second;
    }
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

} // namespace kv
