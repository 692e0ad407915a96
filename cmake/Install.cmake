# SPDX-License-Identifier: MIT
# Installation layout: the two programs in bin/, everything they read beside themselves in one private
# folder, and the desktop integration files in share/.
#
#   bin/pictoreel, bin/pictoreel-cli
#   lib/pictoreel/pictoreel-convert, lib/pictoreel/Samples/, and HAND-M.CUR, drag.ico, x/ when shipped
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1, share/doc/pictoreel
#
# The programs find the private folder as ../lib/pictoreel from their own folder (ProgramFolder), so both
# paths are fixed here rather than taken from GNUInstallDirs: on Debian a /usr prefix turns LIBDIR into
# lib/<multiarch>, which would break that relation.
include(GNUInstallDirs)
set(PICTOREEL_INSTALL_BINDIR bin)
set(PICTOREEL_PRIVATE_DIR lib/pictoreel)

# The programs link only system libraries, so the installed copies need no run path (qt_standard_project_setup
# would give them $ORIGIN/../lib, which Debian rejects for packaged programs).
foreach(program pictoreel pictoreel-cli)
    if(TARGET ${program})
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "")
        install(TARGETS ${program} RUNTIME DESTINATION ${PICTOREEL_INSTALL_BINDIR})
    endif()
endforeach()
set_target_properties(pictoreel-convert PROPERTIES INSTALL_RPATH "")
install(TARGETS pictoreel-convert RUNTIME DESTINATION ${PICTOREEL_PRIVATE_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/Samples DESTINATION ${PICTOREEL_PRIVATE_DIR})
# Optional files the window reads beside itself; the project installs them only when it ships them.
foreach(optional HAND-M.CUR drag.ico x)
    if(EXISTS ${CMAKE_SOURCE_DIR}/resources/beside/${optional})
        if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/resources/beside/${optional})
            install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/beside/${optional} DESTINATION ${PICTOREEL_PRIVATE_DIR})
        else()
            install(FILES ${CMAKE_SOURCE_DIR}/resources/beside/${optional} DESTINATION ${PICTOREEL_PRIVATE_DIR})
        endif()
    endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/io.github.velmora.Pictoreel.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/io.github.velmora.Pictoreel.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages are installed compressed, as Debian policy asks (gzip -9n keeps the file reproducible).
find_program(PICTOREEL_GZIP gzip)
set(PICTOREEL_MAN_SOURCE ${CMAKE_SOURCE_DIR}/packaging/pictoreel-cli.1)
if(PICTOREEL_GZIP)
    set(PICTOREEL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/pictoreel-cli.1.gz)
    add_custom_command(OUTPUT ${PICTOREEL_MAN_PAGE}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${PICTOREEL_GZIP} -9 -n -c ${PICTOREEL_MAN_SOURCE} > ${PICTOREEL_MAN_PAGE}
        DEPENDS ${PICTOREEL_MAN_SOURCE}
        COMMENT "Compressing the manual page pictoreel-cli.1")
else()
    set(PICTOREEL_MAN_PAGE ${PICTOREEL_MAN_SOURCE})
endif()
add_custom_target(pictoreel_manpage ALL DEPENDS ${PICTOREEL_MAN_PAGE})
install(FILES ${PICTOREEL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence in the place Debian looks for it.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pictoreel)

if(EXISTS ${CMAKE_SOURCE_DIR}/resources/icons/pictoreel.svg)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/pictoreel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
foreach(size 16 24 32 48 64 128 256)
    if(EXISTS ${CMAKE_SOURCE_DIR}/resources/icons/pictoreel-${size}.png)
        install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/pictoreel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME pictoreel.png)
    endif()
endforeach()

# Debian package: scripts/build-deb.sh, or cpack -G DEB in a build folder.
set(CPACK_PACKAGE_NAME pictoreel)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora <support@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn an ordered list of pictures into an MP4 slideshow")
# CPack puts the summary above this text as the package's synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pictoreel makes one H.264 MP4 video from a list of pictures (PNG, JPEG, BMP,
HEIC, AVIF, WebP, TIFF).
Pictures of different shapes are scaled to one frame size and centred on white.
Each picture stays on screen for a chosen time, or a chosen number of pictures
is shown each second.
.
The package holds the window program pictoreel and its command-line twin
pictoreel-cli; both use the system's ffmpeg to encode the video.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example/pictoreel")
# dpkg-shlibdeps names the libraries the executables link (Qt 6, libspng, libjpeg-turbo, libheif, libwebp, libtiff,
# the C++ runtime) with the versions they need; Debian's libheif1 brings its HEVC and AV1 decoders (libde265, dav1d,
# libaom) by its own dependencies. The list below adds what is started or loaded at run time: the encoder, Qt's
# platform plugins, and the fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, qt6-qpa-plugins, fonts-liberation")
# Opening the sample folder or the finished video goes through xdg-open outside a full desktop session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
