#pragma once

#include <QString>
#include <QtGlobal>

namespace kv {

using WindowHandle = quintptr;

// The main window itself: caption, client size in pixels and its handle.
class IForm
{
public:
    virtual ~IForm() = default;
    virtual void setCaption(const QString &caption) = 0;
    virtual QString caption() const = 0;
    // Client area in pixels; 0 x 0 while minimised.
    virtual float scaleWidth() const = 0;
    virtual float scaleHeight() const = 0;
    virtual WindowHandle hWnd() const = 0;
};

} // namespace kv
