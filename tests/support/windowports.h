// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakeports.h"
#include "gui/pictureloader.h"

namespace kv::fakes {

// What a real MainWindow is made with in the window's tests: doubles of the application, the
// automation and the desktop, and the real picture loader. Declare it before the window.
struct WindowProgramPorts
{
    Journal journal;
    Failures failures;
    FakeApplication app{journal, failures};
    FakeAutomation automation{journal, failures};
    FakeDesktopOpener desktop{journal, failures};
    PictureLoader pictures;
    AnsiCodePage codePage{"UTF-8"};

    ProgramPorts ports() { return ProgramPorts{app, automation, desktop, pictures, codePage}; }
};

} // namespace kv::fakes
