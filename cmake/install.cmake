# What `cmake --install` puts into a prefix, and the Debian package CPack makes of it
# (scripts/package): the two programs and their modules, the menu entry with its icon, the file
# types, the AppStream metadata, the manual pages made from the programs' own help and
# velmora-cli's bash completion. Included by src/CMakeLists.txt, where the programs are made.
set(desktop_dir ${CMAKE_SOURCE_DIR}/desktop)
set(desktop_out ${CMAKE_BINARY_DIR}/desktop)
find_program(VELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VELMORA_HELP2MAN help2man REQUIRED)
find_program(VELMORA_GZIP gzip REQUIRED)

# Where the project is published; until it is, names under .invalid, which never resolve.
set(VELMORA_WEBSITE "https://velmora.invalid" CACHE STRING
    "The project's web address (AppStream, the package's Homepage); docs/velmora.png is expected under it")
set(VELMORA_APPSTREAM_ID "invalid.velmora.Velmora" CACHE STRING
    "The AppStream component id: the web address's domain reversed, then the name")
set(VELMORA_MAINTAINER "Velmora developers <velmora@velmora.invalid>" CACHE STRING
    "The Debian package's maintainer: name <address>")
set(VELMORA_SCREENSHOT_URL ${VELMORA_WEBSITE}/docs/velmora.png)

# The icon: one drawing, rendered at the theme's sizes; the window shows the same pictures.
set(icon_files)
foreach(size 16 22 24 32 48 64 128 256)
    set(png ${desktop_out}/icons/velmora-${size}.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${VELMORA_RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
                ${desktop_dir}/icons/velmora.svg
        DEPENDS ${desktop_dir}/icons/velmora.svg VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME velmora.png)
endforeach()
install(FILES ${desktop_dir}/icons/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
qt_add_resources(velmora_app velmora_icons PREFIX /icons BASE ${desktop_out}/icons
                 FILES ${icon_files})

# The release notes of the version being built must be written before it is.
file(READ ${desktop_dir}/velmora.metainfo.xml.in metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" newest "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "desktop/velmora.metainfo.xml.in: the newest release is "
                        "'${CMAKE_MATCH_1}', the project's version ${PROJECT_VERSION}: add the "
                        "release and its notes")
endif()
set(metainfo_file ${desktop_out}/${VELMORA_APPSTREAM_ID}.metainfo.xml)
configure_file(${desktop_dir}/velmora.metainfo.xml.in ${metainfo_file} @ONLY)

# The manual pages, from each program's --help (velmora-cli's with every subcommand's).
set(man_pages)
foreach(program velmora velmora-cli)
    set(page ${desktop_out}/man/${program}.1.gz)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DVERSION=${PROJECT_VERSION}
                -DINCLUDE=${desktop_dir}/${program}.h2m -DOUTPUT=${page}
                -DHELP2MAN=${VELMORA_HELP2MAN} -DGZIP=${VELMORA_GZIP}
                -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
        DEPENDS ${program} ${desktop_dir}/${program}.h2m ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
        VERBATIM)
    list(APPEND man_pages ${page})
endforeach()
# The Debian changelog from the metadata's releases, gzipped as the manual pages are.
include(${CMAKE_SOURCE_DIR}/cmake/changelog.cmake)
velmora_debian_changelog(${desktop_dir}/velmora.metainfo.xml.in velmora "${VELMORA_MAINTAINER}"
                         ${desktop_out}/changelog)
set(changelog ${desktop_out}/changelog.gz)
add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${VELMORA_GZIP} -9nkf ${desktop_out}/changelog
    DEPENDS ${desktop_out}/changelog VERBATIM)
add_custom_target(velmora_desktop ALL DEPENDS ${icon_files} ${man_pages} ${changelog})

install(TARGETS velmora velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Modules are loaded, never run.
set(module_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS velmora-cli-draw LIBRARY DESTINATION ${VELMORA_MODULE_DIR}
        PERMISSIONS ${module_permissions})
if(TARGET velmora-office)
    install(TARGETS velmora-office LIBRARY DESTINATION ${VELMORA_MODULE_DIR}
            PERMISSIONS ${module_permissions})
endif()
install(FILES ${desktop_dir}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/velmora-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME velmora.xml)
install(FILES ${metainfo_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${desktop_dir}/velmora-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velmora-cli)
install(FILES ${desktop_dir}/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

# The Debian package: cpack in the build folder (scripts/package). Its dependencies are those
# dpkg-shlibdeps finds for the programs and the drawing module (cmake/shlibdeps.cmake, at
# packaging time), and the plugins and fonts they load; the office module is left out of that
# scan, so that the office stays a recommendation: only .xls and .ods need it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELMORA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELMORA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELMORA_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor of a game's item, character and image tables")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Velmora keeps a game's item table and equipment image list in a workbook
(.xlsx, .xlsm; .xls and .ods through LibreOffice) and its characters in
CharList.vkls, plays each item's image strip, checks the tables and exports
the binary files the game reads. velmora-cli does the same without a window.")
# TGA strips are read by Qt's plugin; the interface's Korean needs a font that has it.
set(VELMORA_PACKAGE_DEPENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-calc-nogui | libreoffice-calc, fonts-nanum | fonts-noto-cjk, qt6-translations-l10n")
set(VELMORA_SHLIBDEPS_FILES $<TARGET_FILE:velmora> $<TARGET_FILE:velmora-cli>
    $<TARGET_FILE:velmora-cli-draw>)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackShlibdeps.cmake CONTENT
"set(VELMORA_SHLIBDEPS_FILES \"${VELMORA_SHLIBDEPS_FILES}\")
set(VELMORA_PACKAGE_DEPENDS \"${VELMORA_PACKAGE_DEPENDS}\")
include(${CMAKE_SOURCE_DIR}/cmake/shlibdeps.cmake)
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackShlibdeps.cmake)
include(CPack)
