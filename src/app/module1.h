#pragma once

#include "platform/iapplication.h"
#include "platform/iautomation.h"

#include <QString>

namespace kv::Module1 {

inline const QString NotifyProgId = QStringLiteral("KVNotify.CNotify");
inline const QString NotifyMethod = QStringLiteral("Notify");
inline const QString OtherInformation = QStringLiteral("Other information,Not used.");

// Ends the program when another instance runs; otherwise announces the launch to the
// notification component. Never passes a failure on: it leaves at the first one.
void NotifyLaunch(QString &productId, IApplication &app, IAutomation &automation);

} // namespace kv::Module1
