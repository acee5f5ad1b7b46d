# Desktop integration (launcher entry, project file type, icon) and the .deb package.
include(GNUInstallDirs)

set(ORLITH_APP_ID tools.orlithtools.orlithscripts)

if(ORLITH_BUILD_GUI)
    install(FILES ${PROJECT_SOURCE_DIR}/data/${ORLITH_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/data/${ORLITH_APP_ID}.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

    # The icon theme files are painted from the same artwork the windows show.
    set(ORLITH_ICON_DIR ${PROJECT_BINARY_DIR}/icons/hicolor)
    add_custom_command(OUTPUT ${ORLITH_ICON_DIR}/512x512/apps/${ORLITH_APP_ID}.png
        COMMAND orlith_make_icons ${ORLITH_ICON_DIR} ${ORLITH_APP_ID}
        DEPENDS orlith_make_icons
        COMMENT "Painting the application icon")
    add_custom_target(orlith_icons ALL
        DEPENDS ${ORLITH_ICON_DIR}/512x512/apps/${ORLITH_APP_ID}.png)
    install(DIRECTORY ${ORLITH_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlithscripts)
set(CPACK_PACKAGE_VENDOR "OrlithTools")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screenwriting for Linux")
set(CPACK_PACKAGE_DESCRIPTION
    "Write screenplays as scene headings, action, characters and dialogue, and export them as PDF in the standard page format. Works completely offline.")
set(CPACK_PACKAGE_CONTACT "OrlithTools <support@orlithtools.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORLITH_WEBSITE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The typesetter needs a Courier with Courier's metrics.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35")
set(CPACK_STRIP_FILES ON)
include(CPack)
