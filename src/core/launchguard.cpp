// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/launchguard.h"

#include "core/failurepolicy.h"

namespace kv::LaunchGuard {

void announceLaunch(const QString &productId, ApplicationPort &application, AutomationPort &automation)
{
    // The first failure abandons the rest, and the caller never learns of it.
    skipOnFailure([&] {
        if (application.anotherInstanceRuns())
            application.end();
        // The object lives only in this scope, so it is released on every way out.
        const std::unique_ptr<AutomationObject> notifier = automation.createObject(notifierClass);
        // The component may change the in-out text; a copy, so whatever it does is dropped.
        QString inOut = productId;
        notifier->callByName(notifyMethod, inOut, otherInformation);
    });
}

} // namespace kv::LaunchGuard
