# Install layout. The program is one self-contained folder, the prefix (/opt/kvvelmoria by
# default): the executable, kverror.mht beside it (the program looks for it in the folder of
# its real executable) and the notification component. Everything a desktop looks up by
# freedesktop convention goes to the system's folders under /usr, whatever the prefix.
# DESTDIR applies to both, and cpack stages the same layout.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /opt/kvvelmoria CACHE PATH "Program folder" FORCE)
endif()
set(KV_LAUNCHER_DIR /usr/bin CACHE PATH "Absolute folder of the kvvelmoria launcher link")
set(KV_SYSTEM_DATA_DIR /usr/share CACHE PATH
    "Absolute folder for the .desktop file, icons and AppStream metainfo")

set(KV_APP_ID org.kelvore.Kvvelmoria)

install(TARGETS kvvelmoria RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/assets/kverror.mht DESTINATION .)

# The launcher link is relative (../../opt/kvvelmoria/kvvelmoria), so it also resolves inside
# a DESTDIR or a chroot. It is made at install time, when the prefix is final.
install(CODE "
    file(RELATIVE_PATH target \"${KV_LAUNCHER_DIR}\" \"\${CMAKE_INSTALL_PREFIX}/kvvelmoria\")
    set(link \"${CMAKE_BINARY_DIR}/launcher/kvvelmoria\")
    file(REMOVE \"\${link}\")
    file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/launcher\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
    file(INSTALL DESTINATION \"${KV_LAUNCHER_DIR}\" TYPE FILE FILES \"\${link}\")
")

install(FILES ${PROJECT_SOURCE_DIR}/dist/${KV_APP_ID}.desktop
        DESTINATION ${KV_SYSTEM_DATA_DIR}/applications)

foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/hicolor/${size}x${size}/apps/${KV_APP_ID}.png
            DESTINATION ${KV_SYSTEM_DATA_DIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# SOURCE_DATE_EPOCH, when set, fixes the release date for reproducible packages.
string(TIMESTAMP KV_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/dist/${KV_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${KV_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${KV_APP_ID}.metainfo.xml
        DESTINATION ${KV_SYSTEM_DATA_DIR}/metainfo)

# kvnotify and its D-Bus activation file install from src/notify. The installed programs
# use the system's Qt only: no $ORIGIN/../lib search path (/opt/lib) that could shadow it.
set_target_properties(kvvelmoria kvnotify PROPERTIES INSTALL_RPATH "")

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
