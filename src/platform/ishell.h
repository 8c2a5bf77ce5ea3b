#pragma once

#include "iform.h"

#include <QString>

namespace kv {

class IShell
{
public:
    virtual ~IShell() = default;
    // Hands a document or address to the desktop's default handler; does not wait for it.
    virtual void shellExecute(WindowHandle owner, const QString &operation, const QString &file,
                              const QString &parameters, const QString &directory, int showCommand) = 0;
};

} // namespace kv
