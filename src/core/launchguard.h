// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

#include <QString>

namespace kv::LaunchGuard {

// What the notification component is called and told: a contract on the bus that the
// component and its log readers rely on, not texts to translate.
inline const QString notifierClass = QStringLiteral("KVNotify.CNotify");
inline const QString notifyMethod = QStringLiteral("Notify");
inline const QString productId = QStringLiteral("kvvelmoria");
inline const QString otherInformation = QStringLiteral("Other information,Not used.");

// Ends the program when another instance runs; otherwise announces the launch to the
// notification component. Never passes a failure on: it leaves at the first one.
void announceLaunch(const QString &productId, ApplicationPort &application, AutomationPort &automation);

} // namespace kv::LaunchGuard
