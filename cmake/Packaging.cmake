# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: cpack -G DEB (scripts/package configures, builds and runs it). It
# carries the install layout of cmake/Install.cmake; dpkg-shlibdeps computes the library
# dependencies, the ones no library link shows are named here.
set(KV_PACKAGE_MAINTAINER "Kelvore skin community <kvvelmoria@kelvore.example>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvvelmoria)
set(CPACK_PACKAGE_VENDOR "Kelvore skin community")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop panel of the Kelvore skin community")
# The extended description; cpack puts the summary line above it. Lines stay within the
# 80 columns Debian's tools allow (a Chinese character takes two).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small window for the Kelvore community, which collects skins for a
media player: a column of picture buttons opens the community's skin index,
its forum or its home page in the built-in browser. Logins are kept between
runs, and a local page explains when the community cannot be reached.
The texts of the program are in Simplified Chinese.
Kelvore 皮肤社区面板：在内置浏览器中浏览社区搜集的皮肤和社区论坛。")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KV_SITE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Chinese font and Qt's Chinese translations are loaded at run time; the launch
# announcement goes over the session bus; links open in the default browser via xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-translations-l10n, dbus, xdg-utils")
# Qt's Wayland platform plugin: without it the panel runs through Xwayland on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-dbus-session-bus | dbus-session-bus, qt6-wayland")
# The players that use the skins the panel downloads; it works without them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "audacious | qmmp")

include(CPack)
