#pragma once

#include <QString>

#include <memory>

namespace kv {

// A component object created by name; released when the pointer is dropped.
class IAutomationObject
{
public:
    virtual ~IAutomationObject() = default;
    // Calls a method looked up by name, with a text by reference and a text by value. A
    // missing method or an error inside it fails (throws PlatformError).
    virtual void callByName(const QString &method, QString &byRefArg, const QString &byValArg) = 0;
};

class IAutomation
{
public:
    virtual ~IAutomation() = default;
    // Fails (throws PlatformError) when the class is unknown or cannot be created.
    virtual std::unique_ptr<IAutomationObject> createObject(const QString &progId) = 0;
};

} // namespace kv
