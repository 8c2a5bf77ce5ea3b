// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of kvvelmoria-browser.so, the module that holds the browser pane and links
// the browser engine. Compiled into the module only.
#include "browser/webpanefactory.h"

#include <QObject>
#include <QtPlugin>

namespace kv {

// The plugin class Qt's loader makes: it implements the host's interface (gui/webpane.h).
class WebPanePlugin : public QObject, public WebPaneModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KV_WEBPANEMODULE_IID)
    Q_INTERFACES(kv::WebPaneModule)
public:
    WebPane *create(QWidget *parent, const WebPaneContext &context) override { return createWebPane(parent, context); }
};

} // namespace kv

#include "webpaneplugin.moc"
