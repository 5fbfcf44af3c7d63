# Installation beside the program, and the packages CPack makes: a .deb on Linux, a .zip
# with grab.exe on Windows.
set(CPACK_PACKAGE_NAME grab)
set(CPACK_PACKAGE_VENDOR "grab project")
set(CPACK_PACKAGE_CONTACT "grab developers <grab@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small screen grabber saving numbered BMP files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
# Directories in the packages get 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
    # Notepad of older Windows versions shows a file with bare line feeds on one line.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
                   ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE WIN32)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    include(GNUInstallDirs)
    # The entry names the program by its installed path: KWin grants its screenshot interface
    # to the program whose entry lists it, matched by that path. The path is known only when
    # installing, to a package's prefix or to another.
    install(CODE "
        file(READ \"${PROJECT_SOURCE_DIR}/packaging/grab.desktop\" entry)
        string(REGEX REPLACE \"(^|\\n)Exec=grab\" \"\\\\1Exec=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/grab\"
               entry \"\${entry}\")
        set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
        message(STATUS \"Installing: \${folder}/grab.desktop\")
        file(MAKE_DIRECTORY \"\${folder}\")
        file(WRITE \"\${folder}/grab.desktop\" \"\${entry}\")
    ")
    install(FILES ${PROJECT_SOURCE_DIR}/resources/grab.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
    foreach(size 16x16 32x32 48x48 64x64 128x128)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}/grab.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
    endforeach()

    # Debian wants the manual page and the changelog compressed, reproducibly (-n).
    find_program(GZIP_PROGRAM gzip REQUIRED)
    set(compressed_docs)
    foreach(doc grab.1 changelog)
        set(compressed ${PROJECT_BINARY_DIR}/packaging/${doc}.gz)
        add_custom_command(
            OUTPUT ${compressed}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
            COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/packaging/${doc} > ${compressed}
            DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${doc}
            VERBATIM)
        list(APPEND compressed_docs ${compressed})
    endforeach()
    add_custom_target(grab_docs ALL DEPENDS ${compressed_docs})
    install(FILES ${PROJECT_BINARY_DIR}/packaging/grab.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                  ${PROJECT_SOURCE_DIR}/packaging/copyright
            DESTINATION ${CMAKE_INSTALL_DOCDIR})

    set(CPACK_GENERATOR DEB)
    # The package is staged under DESTDIR with its own prefix, so what is installed sees /usr.
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # xdg-open opens the save folder; the window's texts need a Chinese font; Qt's Wayland
    # platform runs the windows in a Wayland session.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "xdg-utils, fonts-wqy-microhei | fonts-noto-cjk, qt6-wayland")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_PACKAGE_DESCRIPTION
        "grab saves pictures of the screen as numbered BMP files into a chosen folder:\nF9 selects a region, automatic capture takes the whole screen or the active\nwindow once or at an interval, F11 hides and shows the window.")
endif()

include(CPack)
