// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/browsermoduleloader.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QPluginLoader>
#include <QtDebug>

#ifdef KV_STARTUP_TRACE
#include "core/tracemark.h"
#endif

namespace kv::BrowserModuleLoader {

QString path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modules/kvvelmoria-browser.so");
}

WebPane *createPane(QWidget *parent, const WebPaneContext &context)
{
    // Never unloaded: the engine it holds lives until the program ends.
    const QString file = path();
    QPluginLoader loader(file);
    // Read from the file without loading it: a module of another version runs no code here.
    const QString iid = loader.metaData().value(QLatin1String("IID")).toString();
    if (!iid.isEmpty() && iid != QLatin1String(KV_WEBPANEMODULE_IID)) {
        qWarning("kvvelmoria: the browser module cannot be used: %s is not this version's browser module (%s)",
                 qUtf8Printable(file), qUtf8Printable(iid));
        return nullptr;
    }
    QObject *instance = loader.instance();
#ifdef KV_STARTUP_TRACE
    traceMark("browser-module");
#endif
    auto *module = qobject_cast<WebPaneModule *>(instance);
    if (!module) {
        // The file is named either way: Qt's reason may be translated and leave it out.
        qWarning("kvvelmoria: the browser module cannot be used: %s",
                 qUtf8Printable(instance ? QStringLiteral("%1 is not this version's browser module").arg(file)
                                         : QStringLiteral("%1: %2").arg(file, loader.errorString())));
        return nullptr;
    }
    return module->create(parent, context);
}

} // namespace kv::BrowserModuleLoader
