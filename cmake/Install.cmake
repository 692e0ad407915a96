# Installation layout: the two programs in bin/, everything they read beside themselves in one private
# folder (lib/pictoreel), and the desktop integration files in share/.
include(GNUInstallDirs)
set(PICTOREEL_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/pictoreel)

foreach(program pictoreel pictoreel-cli)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(TARGETS pictoreel-convert RUNTIME DESTINATION ${PICTOREEL_PRIVATE_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/Samples DESTINATION ${PICTOREEL_PRIVATE_DIR})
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
install(FILES ${CMAKE_SOURCE_DIR}/packaging/pictoreel-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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

# Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME pictoreel)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora <support@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn an ordered list of pictures into an MP4 slideshow")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), qt6-qpa-plugins, libspng0, libturbojpeg0, ffmpeg, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
include(CPack)
