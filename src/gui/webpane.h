// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kvversion.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace kv {

class DesktopOpenerPort;
class SkinUse;

// The browser pane as the window knows it. The pane and the browser engine live in a module of
// their own (kvvelmoria-browser.so), loaded once the window is on screen: the program itself
// links no part of the engine, whose libraries take longer to load than the whole window.
// Nothing here may need the engine's headers.
class WebPane
{
public:
    virtual ~WebPane() = default;
    // The pane's widget, a child of the parent it was made with, which owns it.
    virtual QWidget *widget() = 0;
    // Starts a navigation and returns at once; throws PlatformError for an address that is no URL.
    virtual void navigate(const QString &address) = 0;
    // What the browser keys do.
    virtual void reload() = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void resetZoom() = 0;
    virtual void openFindBar() = 0;
    // A file the user dropped on the window: its notice offers what a finished download of it
    // would (a skin to use, with its picture), and does it only when the user asks.
    virtual void offerFile(const QString &path) = 0;
};

// What a pane is made with. The callbacks report to the window; they are never called after
// the pane's widget is gone.
struct WebPaneContext
{
    DesktopOpenerPort &desktop; // addresses and files leave the program only through it
    SkinUse *skins = nullptr; // none: no download is offered as a skin
    // A navigation failed; the address is the text that was navigated where known.
    std::function<void(const QString &address)> navigationFailed;
    // The page's render process ended abnormally again right after a reload.
    std::function<void()> pageKeepsCrashing;
};

// Makes the pane, with its engine started, or returns null when it cannot.
using WebPaneFactory = std::function<WebPane *(QWidget *parent, const WebPaneContext &context)>;

// The module's entry point, found through QPluginLoader.
class WebPaneModule
{
public:
    virtual ~WebPaneModule() = default;
    virtual WebPane *create(QWidget *parent, const WebPaneContext &context) = 0;
};

} // namespace kv

// The module's identifier names the program's version: a module of another version (an
// installation half updated, a stray file) is refused before any of its code runs.
#define KV_WEBPANEMODULE_IID "org.kelvore.Kvvelmoria.WebPaneModule/" KV_VERSION
Q_DECLARE_INTERFACE(kv::WebPaneModule, KV_WEBPANEMODULE_IID)
