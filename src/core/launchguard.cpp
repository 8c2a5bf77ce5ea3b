// SPDX-License-Identifier: GPL-3.0-or-later
#include "launchguard.h"

#include "core/platformerror.h"
#include "core/texts.h"

namespace kv::LaunchGuard {

void announceLaunch(const QString &productId, ApplicationPort &application, AutomationPort &automation)
{
    try {
        if (application.anotherInstanceRuns())
            application.end();
        // The object lives only in this scope, so it is released on every way out.
        const std::unique_ptr<AutomationObject> notifier = automation.createObject(CoreTexts::notifierClass);
        // The component may change the in-out text; a copy, so whatever it does is dropped.
        QString inOut = productId;
        notifier->callByName(CoreTexts::notifyMethod, inOut, CoreTexts::otherInformation);
    } catch (const ProgramEnded &) {
        throw;
    } catch (const PlatformError &) {
        // The caller never learns of a failed announcement.
    }
}

} // namespace kv::LaunchGuard
