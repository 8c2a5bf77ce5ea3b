// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

#include <QString>

namespace kv::LaunchGuard {

// Ends the program when another instance runs; otherwise announces the launch to the
// notification component. Never passes a failure on: it leaves at the first one.
void announceLaunch(const QString &productId, ApplicationPort &application, AutomationPort &automation);

} // namespace kv::LaunchGuard
