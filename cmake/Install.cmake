# SPDX-License-Identifier: GPL-3.0-or-later
# Install layout. The program is one self-contained folder, the prefix (/usr/lib/kvvelmoria
# by default, where Debian keeps a package's private programs): the executable, kverror.mht
# beside it (the program looks for it in the folder of its real executable) and the
# notification component. Everything a desktop looks up by freedesktop convention goes to
# the system's folders under /usr, whatever the prefix. DESTDIR applies to both, and cpack
# stages the same layout.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr/lib/kvvelmoria CACHE PATH "Program folder" FORCE)
endif()
set(KV_LAUNCHER_DIR /usr/bin CACHE PATH "Absolute folder of the kvvelmoria launcher link")
set(KV_SYSTEM_DATA_DIR /usr/share CACHE PATH
    "Absolute folder for the .desktop file, icons and AppStream metainfo")

set(KV_APP_ID org.kelvore.Kvvelmoria)

install(TARGETS kvvelmoria RUNTIME DESTINATION .)
# The browser pane and engine, loaded by the program from its own folder.
install(TARGETS kvvelmoria-browser LIBRARY DESTINATION modules)
install(FILES ${PROJECT_SOURCE_DIR}/assets/kverror.mht DESTINATION .)

# The launcher link follows Debian's rule for links: relative within one top-level folder
# (../lib/kvvelmoria/kvvelmoria, which also resolves inside a DESTDIR), absolute between two
# (a prefix under /opt). It is made at install time, when the prefix is final.
install(CODE "
    set(target \"\${CMAKE_INSTALL_PREFIX}/kvvelmoria\")
    string(REGEX MATCH \"^/[^/]*\" program_top \"\${target}\")
    string(REGEX MATCH \"^/[^/]*\" launcher_top \"${KV_LAUNCHER_DIR}\")
    if(program_top STREQUAL launcher_top)
        file(RELATIVE_PATH target \"${KV_LAUNCHER_DIR}\" \"\${target}\")
    endif()
    set(link \"${CMAKE_BINARY_DIR}/launcher/kvvelmoria\")
    file(REMOVE \"\${link}\")
    file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/launcher\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
    file(INSTALL DESTINATION \"${KV_LAUNCHER_DIR}\" TYPE FILE FILES \"\${link}\")
")

# The second entry takes a .wsz from a file manager to kvvelmoria --use-skin; the MIME type
# gives .wsz files a name the desktop knows (a zip, so archive tools still offer themselves).
# The third offers --use-skin for other archives, as a choice of "open with" only.
install(FILES ${PROJECT_SOURCE_DIR}/dist/${KV_APP_ID}.desktop
              ${PROJECT_SOURCE_DIR}/dist/${KV_APP_ID}.UseSkin.desktop
              ${PROJECT_SOURCE_DIR}/dist/${KV_APP_ID}.UseSkinArchive.desktop
        DESTINATION ${KV_SYSTEM_DATA_DIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/kvvelmoria-skin.xml DESTINATION ${KV_SYSTEM_DATA_DIR}/mime/packages)

# The desktop's thumbnailer for skins, a program of the package's folder named by its absolute
# path; the archive types are those the skin support reads.
install(TARGETS kvvelmoria-thumbnailer RUNTIME DESTINATION .)
set(KV_SKIN_MIME_TYPES "application/x-wsz;application/zip;application/x-7z-compressed;application/vnd.rar;\
application/x-tar;application/x-compressed-tar;application/x-bzip-compressed-tar;application/x-xz-compressed-tar;")
install(CODE "
    set(KV_THUMBNAILER \"\${CMAKE_INSTALL_PREFIX}/kvvelmoria-thumbnailer\")
    set(KV_SKIN_MIME_TYPES \"${KV_SKIN_MIME_TYPES}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/dist/kvvelmoria.thumbnailer.in\"
                   \"${CMAKE_BINARY_DIR}/dist/kvvelmoria.thumbnailer\" @ONLY)
    file(INSTALL DESTINATION \"${KV_SYSTEM_DATA_DIR}/thumbnailers\" TYPE FILE
         FILES \"${CMAKE_BINARY_DIR}/dist/kvvelmoria.thumbnailer\")
")

foreach(size 16 22 24 32 36 48 64 72 96 128 192 256 512)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/hicolor/${size}x${size}/apps/${KV_APP_ID}.png
            DESTINATION ${KV_SYSTEM_DATA_DIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# SOURCE_DATE_EPOCH, when set, fixes the release date for reproducible packages.
string(TIMESTAMP KV_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/dist/${KV_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${KV_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${KV_APP_ID}.metainfo.xml
        DESTINATION ${KV_SYSTEM_DATA_DIR}/metainfo)

# Licence, changelog and manual pages where Debian expects them, compressed as Debian
# compresses them (gzip -9n: no name, no time stamp, so the package is reproducible). The
# package is native (no separate upstream), hence changelog.gz rather than changelog.Debian.gz.
set(kv_gz_files
    "dist/changelog\;changelog.gz"
    "dist/man/kvvelmoria.1\;man/kvvelmoria.1.gz"
    "dist/man/zh_CN/kvvelmoria.1\;man/zh_CN/kvvelmoria.1.gz")
set(kv_gz_outputs)
foreach(pair IN LISTS kv_gz_files)
    list(GET pair 0 from)
    list(GET pair 1 to)
    get_filename_component(dir ${CMAKE_BINARY_DIR}/dist/${to} DIRECTORY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${to}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${PROJECT_SOURCE_DIR}/${from}
                ${CMAKE_BINARY_DIR}/dist/${to}
        DEPENDS ${PROJECT_SOURCE_DIR}/${from}
        VERBATIM)
    list(APPEND kv_gz_outputs ${CMAKE_BINARY_DIR}/dist/${to})
endforeach()
add_custom_target(kv_compressed_docs ALL DEPENDS ${kv_gz_outputs})

set(kv_doc_dir ${KV_SYSTEM_DATA_DIR}/doc/kvvelmoria)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
        DESTINATION ${kv_doc_dir})
install(FILES ${CMAKE_BINARY_DIR}/dist/man/kvvelmoria.1.gz DESTINATION ${KV_SYSTEM_DATA_DIR}/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/dist/man/zh_CN/kvvelmoria.1.gz
        DESTINATION ${KV_SYSTEM_DATA_DIR}/man/zh_CN/man1)

# kvnotify and its D-Bus activation file install from src/notify. The installed programs and
# the browser module use the system's libraries only: no $ORIGIN search path that could shadow
# them (the module loads the engine, which nothing has loaded before it).
set_target_properties(kvvelmoria kvnotify kvvelmoria-browser kvvelmoria-thumbnailer PROPERTIES INSTALL_RPATH "")

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
