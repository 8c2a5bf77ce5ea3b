#pragma once

#include "platform/ibrowserpane.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace kv {

class WebPage;

// The browser pane. The engine behind it is created on demand (createEngine()), so that the
// window can appear before the browser engine has started; a navigation asked for before
// then is sent as soon as the engine exists.
class WebPane : public QWidget, public IBrowserPane
{
    Q_OBJECT
public:
    explicit WebPane(QWidget *parent = nullptr);
    ~WebPane() override;

    void navigate(const QString &address) override;
    void setWidth(float width) override;
    void setHeight(float height) override;

    void createEngine();
    QWebEngineView *view() const { return m_view; }
    WebPage *page() const { return m_page; }

    // The address as the page understands it: absolute local paths become file URLs.
    static QUrl toUrl(const QString &address);

signals:
    // A navigation failed; the address is the text that was navigated where known.
    void navigateError(const QString &address);
    void engineCreated();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    QString addressText(const QUrl &url) const;

    QWebEngineProfile *m_profile = nullptr;
    WebPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    QString m_pending;
    bool m_hasPending = false;
    // Recent navigations: the text asked for and the URL it became, newest last.
    QList<std::pair<QUrl, QString>> m_navigated;
};

} // namespace kv
