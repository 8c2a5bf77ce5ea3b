#include "module1.h"

#include "platform/platformerror.h"

namespace kv::Module1 {

void NotifyLaunch(QString &productId, IApplication &app, IAutomation &automation)
{
    try {
        if (app.prevInstance())
            app.end();
        // The object lives only in this scope, so it is released on every way out.
        const std::unique_ptr<IAutomationObject> notifier = automation.createObject(NotifyProgId);
        notifier->callByName(NotifyMethod, productId, OtherInformation);
    } catch (const ProgramEnded &) {
        throw;
    } catch (const std::exception &) {
        // The caller never learns of a failed announcement.
    }
}

} // namespace kv::Module1
