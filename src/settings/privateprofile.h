// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kv {

class AnsiCodePage;

using DWORD = std::uint32_t;
using BOOL = int;

// Linux has no private-profile functions, so these take their place with the Win32 names and
// signatures: byte strings in the ANSI code page, nullptr where Windows takes NULL. They
// behave as Windows does so that INI files move between the systems unchanged; the overloads
// without a code page use AnsiCodePage::system().
//
// A file that starts with the UTF-16LE signature FF FE is read and written as UTF-16LE, its
// text converted from and to the code page; every other file is taken as bytes of the code
// page. Only regular files are read or written: a FIFO, a device or a folder gives the default
// and refuses writes, without waiting.
//
// Where Windows can lose data we do better: a write replaces the file atomically (a
// temporary file in the same folder, flushed, then renamed over the original with its
// permissions; a symlink stays a symlink and its target is replaced), and writers serialise on
// an advisory lock of the file's folder so concurrent read-modify-writes lose nothing. Nothing
// is cached: every call reads the file anew.
//
// Departures, all for a missing Windows counterpart: a null or empty file name fails instead
// of meaning win.ini, and a relative name is taken relative to the current directory instead
// of the Windows folder. A write fails where the folder refuses a new file, even if the file
// itself is writable.

// Returns the number of bytes copied, not counting the terminating NUL. nSize - 1 when a
// value was cut short, nSize - 2 when a list was; a cut never splits a character, the bytes
// between the cut and the end of the buffer are then NULs.
DWORD GetPrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpDefault,
                               char *lpReturnedString, DWORD nSize, const char *lpFileName);
DWORD GetPrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpDefault,
                               char *lpReturnedString, DWORD nSize, const char *lpFileName,
                               const AnsiCodePage &codePage);

// Nonzero on success; on failure errno tells why and the file is as it was. All three names
// null (Windows' cache flush) returns 0 and changes nothing.
BOOL WritePrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpString,
                                const char *lpFileName);
BOOL WritePrivateProfileStringA(const char *lpAppName, const char *lpKeyName, const char *lpString,
                                const char *lpFileName, const AnsiCodePage &codePage);

} // namespace kv
