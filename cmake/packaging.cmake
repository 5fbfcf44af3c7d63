# Installation beside the program, and the packages CPack makes: a .deb on Linux, a .zip
# with grab.exe on Windows.
set(CPACK_PACKAGE_NAME grab)
set(CPACK_PACKAGE_VENDOR "grab project")
set(CPACK_PACKAGE_CONTACT "grab@example.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small screen grabber saving numbered BMP files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    include(GNUInstallDirs)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/grab.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/grab.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
    set(CPACK_PACKAGE_DESCRIPTION
        "grab saves pictures of the screen as numbered BMP files into a chosen folder:\n F9 selects a region, automatic capture takes the whole screen or the active\n window once or at an interval, F11 hides and shows the window.")
endif()

include(CPack)
