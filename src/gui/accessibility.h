// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kv::Accessibility {

// Makes the panel's own widgets readable and usable by screen readers: the picture buttons
// become push buttons named after their pictures, with a "Press" action that clicks them;
// hidden buttons are left out; the window is a frame titled with its caption.
void install();

} // namespace kv::Accessibility
