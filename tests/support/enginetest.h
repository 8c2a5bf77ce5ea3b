// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers for tests that drive the real browser engine.

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>

namespace enginetest {

// Runs a script in the page's main frame and waits for its result.
inline QVariant evaluate(QWebEnginePage *page, const QString &script, int timeoutMs = 20000)
{
    QVariant result;
    bool done = false;
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    page->runJavaScript(script, [&result, &done, guard](const QVariant &value) {
        result = value;
        done = true;
        if (guard)
            guard->quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return result;
}

// Loads an address and waits for the end of that load; true when it succeeded. The end of
// another one that the page still reports (a navigation it refused just before) is not it.
inline bool load(QWebEnginePage *page, const QUrl &url, int timeoutMs = 30000)
{
    std::optional<bool> succeeded;
    const QMetaObject::Connection ends = QObject::connect(
        page, &QWebEnginePage::loadingChanged, page, [&succeeded, url](const QWebEngineLoadingInfo &info) {
            if (info.url() == url && info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        });
    page->load(url);
    const bool ended = QTest::qWaitFor([&succeeded] { return succeeded.has_value(); }, timeoutMs);
    QObject::disconnect(ends);
    return ended && *succeeded;
}

inline bool setHtml(QWebEnginePage *page, const QString &html, const QUrl &baseUrl, int timeoutMs = 30000)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->setHtml(html, baseUrl);
    if (!finished.wait(timeoutMs))
        return false;
    return finished.constLast().value(0).toBool();
}

// Where an element's centre lies in the view, from the page's own layout.
inline QPoint centreOf(QWebEnginePage *page, const QString &selector)
{
    const QVariantList box = evaluate(page, QStringLiteral("(function(){var r=document.querySelector('%1')"
                                                           ".getBoundingClientRect();return [r.left+r.width/2,"
                                                           "r.top+r.height/2];})()")
                                                .arg(selector))
                                 .toList();
    if (box.size() != 2)
        return {-1, -1};
    return QPoint(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble()));
}

// A real mouse click, as a user gives it: scripts' clicks are no user gesture.
inline void click(QWebEngineView *view, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, button, {}, at);
}

// Clicks an element until the page has seen the press: right after a load the engine may
// drop input that comes before its first frame is on screen.
inline bool clickElement(QWebEngineView *view, const QString &selector, Qt::MouseButton button = Qt::LeftButton)
{
    QWebEnginePage *page = view->page();
    evaluate(page, QStringLiteral("if (window.kvPresses === undefined) { window.kvPresses = 0;"
                                  " document.addEventListener('mousedown', function () { ++window.kvPresses; }, true); }"));
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int before = evaluate(page, QStringLiteral("window.kvPresses")).toInt();
        const QPoint at = centreOf(page, selector);
        if (at.x() < 0)
            return false;
        click(view, at, button);
        if (QTest::qWaitFor([&] { return evaluate(page, QStringLiteral("window.kvPresses")).toInt() > before; }, 2000))
            return true;
    }
    return false;
}

} // namespace enginetest
