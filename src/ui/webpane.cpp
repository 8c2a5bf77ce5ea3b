#include "webpane.h"

#include "downloaddialogs.h"
#include "downloadmanager.h"
#include "platform/platformerror.h"
#include "webpage.h"
#include "webprofile.h"

#include <QResizeEvent>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace kv {

namespace {

constexpr qsizetype RememberedNavigations = 16;

// The engine drops a scheme's default port (http://host:80/ becomes http://host/).
QUrl withoutDefaultPort(QUrl url)
{
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1;
    if (defaultPort != -1 && url.port() == defaultPort)
        url.setPort(-1);
    return url;
}

} // namespace

WebPane::WebPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("webMain"));
    setFocusPolicy(Qt::StrongFocus);
}

WebPane::~WebPane()
{
    // The page must go before its profile, or the engine complains and may crash on exit.
    delete m_view;
    delete m_page;
    delete m_profile;
}

QUrl WebPane::toUrl(const QString &address)
{
    // QUrl(path) would turn '#', '%' or spaces in a file name into a different address.
    if (address.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(address);
    return QUrl(address);
}

void WebPane::navigate(const QString &address)
{
    const QUrl url = toUrl(address);
    if (!url.isValid())
        throw PlatformError("invalid address");
    m_navigated.append({url, address});
    if (m_navigated.size() > RememberedNavigations)
        m_navigated.removeFirst();
    if (!m_view) {
        m_pending = address;
        m_hasPending = true;
        return;
    }
    m_view->load(url);
}

void WebPane::setWidth(float width)
{
    if (!(width >= 0))
        throw PlatformError("invalid width");
    resize(qRound(width), height());
}

void WebPane::setHeight(float height)
{
    if (!(height >= 0))
        throw PlatformError("invalid height");
    resize(width(), qRound(height));
}

void WebPane::createEngine()
{
    if (m_view)
        return;
    m_profile = WebProfile::create(this);
    new DownloadManager(m_profile, std::make_unique<DownloadDialogs>(this), this);
    m_page = new WebPage(m_profile, nullptr);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setGeometry(rect());
    setFocusProxy(m_view);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebPane::onLoadingChanged);
    m_view->show();
    emit engineCreated();
    if (m_hasPending) {
        m_hasPending = false;
        m_view->load(toUrl(m_pending));
    }
}

void WebPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

void WebPane::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
        emit navigateError(addressText(info.url()));
}

QString WebPane::addressText(const QUrl &url) const
{
    const QUrl reported = withoutDefaultPort(url);
    for (auto it = m_navigated.crbegin(); it != m_navigated.crend(); ++it) {
        if (withoutDefaultPort(it->first) == reported)
            return it->second;
    }
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

} // namespace kv
