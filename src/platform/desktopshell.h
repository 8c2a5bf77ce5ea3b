#pragma once

#include "ishell.h"

namespace kv {

// Opens addresses with the desktop's default handler (xdg-open behind QDesktopServices).
class DesktopShell : public IShell
{
public:
    void shellExecute(WindowHandle owner, const QString &operation, const QString &file,
                      const QString &parameters, const QString &directory, int showCommand) override;
};

} // namespace kv
