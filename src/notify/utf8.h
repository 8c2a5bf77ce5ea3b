// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Arguments and environment are bytes; everything that goes on the bus must be valid UTF-8
// (libdbus aborts otherwise), and spaces are recognised by their code points.
namespace Utf8 {

// Each byte that does not start a well-formed sequence becomes U+FFFD.
std::string sanitized(std::string_view bytes);

// Decodes the sequence at text[pos] of already sanitized text; advances pos past it.
char32_t next(std::string_view text, std::size_t &pos);

// The white space of Unicode: ASCII controls \t..\r, U+0085, U+00A0 and the separators.
bool isSpace(char32_t c);

} // namespace Utf8
