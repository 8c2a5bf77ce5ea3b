# SPDX-License-Identifier: GPL-3.0-or-later
# The community's addresses are compiled into the program; nothing reads them at run time.
# Build for the real community with, for example:
#   cmake -DKV_SITE_URL=https://www.example.org/ -DKV_FORUM_URL=https://bbs.example.org/
set(KV_SITE_URL "http://www.kelvore.example/" CACHE STRING "Community site address (absolute http/https, ending in /)")
set(KV_FORUM_URL "http://bbs.kelvore.example/" CACHE STRING "Community forum address (absolute http/https, ending in /)")

foreach(var KV_SITE_URL KV_FORUM_URL)
    if(NOT "${${var}}" MATCHES "^https?://[^/?#\"\\\\ ]+/([^?#\"\\\\ ]*/)?$")
        message(FATAL_ERROR "${var} must be an absolute http:// or https:// address ending in '/', "
                            "without quotes, backslashes, spaces, query or fragment (got '${${var}}')")
    endif()
endforeach()

# The tooltip of the home button shows the site address without its final '/'.
string(REGEX REPLACE "/$" "" KV_SITE_URL_NO_SLASH "${KV_SITE_URL}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/communityaddresses.h.in
               ${CMAKE_BINARY_DIR}/generated/communityaddresses.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kvversion.h.in ${CMAKE_BINARY_DIR}/generated/kvversion.h @ONLY)
