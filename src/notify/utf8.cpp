// SPDX-License-Identifier: GPL-3.0-or-later
#include "utf8.h"

namespace Utf8 {

namespace {

// The length of the well-formed sequence at bytes[pos], or 0.
std::size_t sequenceLength(std::string_view bytes, std::size_t pos)
{
    // char may be signed; without the cast, bytes from 0x80 up would compare as negative numbers.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // overlong
        else if (lead == 0xed)
            high = 0x9f; // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90; // overlong
        else if (lead == 0xf4)
            high = 0x8f; // above U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first so that byte(1) stays within the text; a sequence cut off at the
    // end is malformed. For e0 80 80, low is 0xa0, so the second byte fails.
    if (pos + length > bytes.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::string sanitized(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, pos);
        if (length == 0) {
            result += "\xef\xbf\xbd";
            // Skips one byte only, so a good character after a broken lead survives: e2 41 becomes
            // U+FFFD and "A".
            ++pos;
        } else {
            result.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return result;
}

// pos must be below text.size() on entry, as the first byte is read unchecked.
char32_t next(std::string_view text, std::size_t &pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
    const char32_t lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (pos + length > text.size()) { // not sanitized: take the byte as it is
        ++pos;
        return lead;
    }
    // Strips the length bits of the lead, then adds six bits per following byte: e2 82 ac goes
    // 0x2, 0x82, 0x20ac.
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1f) : length == 3 ? (lead & 0x0f) : (lead & 0x07);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (byte(i) & 0x3f);
    pos += length;
    return c;
}

bool isSpace(char32_t c)
{
    // The range ends at U+200A, so the zero-width space U+200B does not separate words.
    return c == 0x20 || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f
        || c == 0x205f || c == 0x3000;
}

} // namespace Utf8
