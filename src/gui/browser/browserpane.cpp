// SPDX-License-Identifier: GPL-3.0-or-later
#include "browserpane.h"

#include "core/pageaddress.h"
#include "core/panelsettings.h"
#include "core/platformerror.h"
#include "core/profilecheck.h"
#include "core/texts.h"
#include "downloaddialogs.h"
#include "downloadmanager.h"
#include "findbar.h"
#include "profilefolder.h"
#include "system/regularfile.h"
#include "system/ownprocess.h"
#include "texts.h"
#include "webpage.h"
#include "webprofile.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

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

// A saved page of the program's own is small; a bigger file is not one to show.
constexpr qsizetype MaxSavedPageSize = qsizetype(16) << 20;

// Whether a local file can be shown as a saved page: a non-empty regular file of a bounded
// size that starts like MHTML. Read without waiting, so a FIFO or device in its place is
// refused at once.
bool isSavedPage(const QString &path)
{
    QByteArray bytes;
    if (RegularFile::read(path, MaxSavedPageSize, &bytes) != RegularFile::Status::Ok || bytes.isEmpty())
        return false;
    // The MIME headers come first; a saved page is a multipart/related message.
    const QByteArray head = bytes.left(16 * 1024).toLower();
    const qsizetype end = head.indexOf("\n\r\n") >= 0 ? head.indexOf("\n\r\n") : head.indexOf("\n\n");
    return head.left(end).contains("multipart/related");
}

} // namespace

BrowserPane::BrowserPane(DesktopOpenerPort &desktop, QWidget *parent, const BrowserLimits &limits)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_limits(limits)
    , m_hangWatch(limits.hangWatch)
{
    setObjectName(QStringLiteral("browserPane"));
    setFocusPolicy(Qt::StrongFocus);
    m_clock.start();
    m_hangTimer = new QTimer(this);
    m_hangTimer->setSingleShot(true);
    connect(m_hangTimer, &QTimer::timeout, this, &BrowserPane::stepHangWatch);
}

BrowserPane::~BrowserPane()
{
    qApp->removeEventFilter(this);
    // The page must go before its profile, or the engine complains and may crash on exit.
    delete m_view;
    delete m_page;
    delete m_profile;
}

void BrowserPane::navigate(const QString &address)
{
    const QUrl url = PageAddress::toUrl(address);
    if (!url.isValid())
        throw PlatformError("invalid address");
    m_navigated.append({url, address});
    if (m_navigated.size() > RememberedNavigations)
        m_navigated.removeFirst();
    if (!m_view) {
        m_pending = address; // not empty: the empty address is no valid URL
        return;
    }
    ask([this, address] { load(address); });
}

void BrowserPane::ask(std::function<void()> navigation)
{
    m_asked = std::move(navigation);
    ++m_askCount;
    // Without a render process there is nothing that could hold the navigation.
    if (m_page->renderProcessPid() > 0)
        m_hangWatch.navigationAsked(m_clock.elapsed());
    m_asked();
    scheduleHangWatch();
}

void BrowserPane::scheduleHangWatch()
{
    const qint64 at = m_hangWatch.nextStepAt();
    if (at < 0)
        m_hangTimer->stop();
    else
        m_hangTimer->start(static_cast<int>(std::max<qint64>(0, at - m_clock.elapsed())));
}

void BrowserPane::stepHangWatch()
{
    // The navigation itself asked whether the page may be left; until the user answers, its
    // process waits for the answer and is not hung.
    if (m_page->isAskingToLeave())
        m_hangWatch.probeAnswered(m_hangWatch.probeId(), m_clock.elapsed());
    switch (m_hangWatch.step(m_clock.elapsed())) {
    case HangWatch::Step::Wait:
        break;
    case HangWatch::Step::Probe:
        // In a world of its own, so that the page cannot answer for its process, or stop it.
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                              [this, probe = m_hangWatch.probeId()](const QVariant &) {
                                  m_hangWatch.probeAnswered(probe, m_clock.elapsed());
                                  scheduleHangWatch();
                              });
        break;
    case HangWatch::Step::EndProcess:
        endHungProcess();
        break;
    }
    scheduleHangWatch();
}

void BrowserPane::endHungProcess()
{
    const qint64 pid = m_page->renderProcessPid();
    if (!OwnProcess::kill(pid)) {
        qWarning("kvvelmoria: the page does not answer, and its process %lld could not be ended",
                 static_cast<long long>(pid));
        m_hangWatch.endFailed();
        return;
    }
    m_quietUntilStarted = true;
}

void BrowserPane::load(const QString &address)
{
    const QUrl url = PageAddress::toUrl(address);
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // A missing file is left to the engine, which reports the failure; anything else
        // that is not a saved page would show blank, or as a folder listing.
        if (QFileInfo::exists(path) && !isSavedPage(path)) {
            showNotice();
            return;
        }
        m_page->setPermittedLocalFile(path);
    }
    m_page->closeDialogsForNavigation();
    m_view->load(url);
}

void BrowserPane::showProfileNotice(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, CoreTexts::profileNoticeTitle, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("profileNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void BrowserPane::showNotice()
{
    m_page->setHtml(BrowserTexts::noticePage, QUrl(QStringLiteral("about:blank")));
}

void BrowserPane::createEngine()
{
    if (m_view)
        return;
    // The view's Qt Quick scene is drawn in software, as the engine's own frames are: the pane
    // shows plain pages, and no GL driver gets loaded for it (bench/README.md has the figures).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Checked before the engine opens anything there; the user hears of a problem once, in a
    // notice that keeps nothing waiting.
    ProfileFolder folder;
    const ProfileCheck::Result profile = ProfileCheck::run(ProfileCheck::storageFolder(), folder, QDateTime::currentDateTime());
    m_profile = WebProfile::create(this, profile.folderUsable);
    if (!profile.notice.isEmpty())
        showProfileNotice(profile.notice);
    auto dialogs = std::make_unique<DownloadDialogs>(this, m_desktop, m_skins);
    dialogs->setZoom([this] { return m_view ? m_view->zoomFactor() : 1.0; });
    m_downloads = new DownloadManager(m_profile, std::move(dialogs), m_skins,
                        [this] { return m_lastUserInput.isValid() ? m_lastUserInput.msecsSinceReference() : -1; },
                        m_limits.downloads, this);
    m_page = new WebPage(m_profile, m_desktop, m_limits.scriptDialogs, nullptr);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setGeometry(rect());
    m_settings = std::make_unique<PanelSettings>(panelSettingsPath());
    m_settings->load();
    m_zoom = m_settings->zoom();
    m_view->setZoomFactor(m_zoom);
    m_findBar = new FindBar(this);
    m_findBar->setPage(m_page);
    setFocusProxy(m_view);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &BrowserPane::onLoadingChanged);
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] {
        m_hangWatch.documentChanged();
        scheduleHangWatch();
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) { onRenderProcessTerminated(status); });
    // The page's input goes to widgets the engine makes and replaces; watch them all here.
    qApp->installEventFilter(this);
    m_view->show();
    emit engineCreated();
    if (!m_pending.isEmpty())
        load(std::exchange(m_pending, QString()));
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

void BrowserPane::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    if (m_hangWatch.processEnded()) {
        // Ended here because it hung: what the user asked for goes ahead in a fresh process.
        // Not from inside the engine's own notification, and not if the user has asked for
        // something else meanwhile, which is under way already.
        QTimer::singleShot(0, this, [this, asked = m_askCount] {
            if (asked == m_askCount && m_asked)
                m_asked();
        });
        return;
    }
    scheduleHangWatch();
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    const bool again = m_lastCrash.isValid() && m_lastCrash.elapsed() < m_limits.crashAgainWithinMs;
    m_lastCrash.start();
    if (again) {
        emit pageKeepsCrashing();
        return;
    }
    // Not from inside the engine's own notification.
    QTimer::singleShot(0, m_page, [page = m_page] { page->triggerAction(QWebEnginePage::Reload); });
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
    if (m_page)
        ask([this] { m_page->triggerAction(QWebEnginePage::Reload); });
}

void BrowserPane::back()
{
    // Only a step the history can take is watched.
    if (m_page && m_page->history()->canGoBack())
        ask([this] { m_page->triggerAction(QWebEnginePage::Back); });
}

void BrowserPane::forward()
{
    if (m_page && m_page->history()->canGoForward())
        ask([this] { m_page->triggerAction(QWebEnginePage::Forward); });
}

void BrowserPane::zoomIn()
{
    // Like the other browser keys, nothing without a page; the saved zoom is not read yet.
    if (!m_view)
        return;
    for (const qreal step : ZoomSteps) {
        if (step > m_zoom + 0.001) {
            setZoom(step);
            return;
        }
    }
}

void BrowserPane::zoomOut()
{
    if (!m_view)
        return;
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it) {
        if (*it < m_zoom - 0.001) {
            setZoom(*it);
            return;
        }
    }
}

void BrowserPane::resetZoom()
{
    if (m_view)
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
    if (!m_findBar)
        return;
    placeFindBar();
    m_findBar->open();
}

void BrowserPane::offerFile(const QString &path)
{
    createEngine();
    m_downloads->offer(path);
}

void BrowserPane::placeFindBar()
{
    if (!m_findBar)
        return;
    const int height = m_findBar->sizeHint().height();
    m_findBar->setGeometry(0, this->height() - height, width(), height);
}

void BrowserPane::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_hangWatch.loadStarted();
        m_quietUntilStarted = false;
        return;
    }
    m_hangWatch.loadEnded();
    scheduleHangWatch();
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && !m_quietUntilStarted)
        emit navigationFailed(addressText(info.url()));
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
