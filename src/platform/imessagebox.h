#pragma once

#include <QString>

namespace kv {

class IMessageBox
{
public:
    virtual ~IMessageBox() = default;
    // Modal notice with an OK button only and no icon; returns when it is dismissed.
    virtual void msgBox(const QString &prompt, const QString &title) = 0;
};

} // namespace kv
