# Desktop integration (launcher entry, file types, icon, software centre listing), the manual
# page and shell completion, and the .deb package.
include(GNUInstallDirs)

set(ORLITH_APP_ID tools.orlithtools.orlithscripts)
set(ORLITH_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(ORLITH_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orlithscripts)

# Debian wants manual pages and changelogs compressed with gzip -9n (no name, no timestamp), so
# the package's bytes do not change with the build time.
find_program(ORLITH_GZIP gzip)
function(orlith_gzip source output)
    if(NOT ORLITH_GZIP)
        message(FATAL_ERROR "gzip is needed to compress ${source}")
    endif()
    get_filename_component(name ${output} NAME_WLE)
    set(copy ${PROJECT_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${ORLITH_GZIP} -9nf ${copy}
        DEPENDS ${source} VERBATIM)
endfunction()
orlith_gzip(${ORLITH_DATA_DIR}/orlithscripts.1 ${PROJECT_BINARY_DIR}/packaging/orlithscripts.1.gz)
orlith_gzip(${ORLITH_DATA_DIR}/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(orlith_packaging_files ALL DEPENDS
    ${PROJECT_BINARY_DIR}/packaging/orlithscripts.1.gz
    ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/packaging/orlithscripts.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORLITH_DATA_DIR}/orlithscripts.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orlithscripts)
install(FILES ${ORLITH_DATA_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${ORLITH_PACKAGE_DOC_DIR})

if(ORLITH_BUILD_GUI)
    install(FILES ${ORLITH_DATA_DIR}/${ORLITH_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${ORLITH_DATA_DIR}/${ORLITH_APP_ID}.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

    # The software centre listing; its screenshot is served from the maker's web site.
    configure_file(${ORLITH_DATA_DIR}/${ORLITH_APP_ID}.metainfo.xml.in
                   ${PROJECT_BINARY_DIR}/packaging/${ORLITH_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${ORLITH_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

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
# Lines of at most 80 columns, as Debian's tools show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Write screenplays as scene headings, action, characters, dialogue,"
    "parentheticals, transitions and shots, each kept in the industry page format"
    "as you type, and export them as PDF: US Letter, Courier 12, page numbers, and"
    "(MORE) and (CONT'D) where a speech runs over a page break."
    ""
    "Fountain and Final Draft screenplays open as untitled imports and can be"
    "exported again; exports also run from the command line without a display."
    "Works completely offline.")
set(CPACK_PACKAGE_CONTACT "OrlithTools <support@orlithtools.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORLITH_WEBSITE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The typesetter needs a Courier with Courier's metrics; spell checking a dictionary (the
# Hunspell, ICU and HarfBuzz subset libraries themselves are found by shlibdeps).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, hunspell-en-us | hunspell-dictionary")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The package's own checks: built from this tree, then put to Debian's tools. They need the
# tree laid out as the package installs it (prefix /usr puts the windows module in the
# multiarch library folder, outside the linker's path, so the package needs no ldconfig), and
# a sanitized build makes no sense as a package.
if(ORLITH_BUILD_TESTS AND ORLITH_BUILD_GUI)
    if(ORLITH_SANITIZE OR NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        message(STATUS "Package checks are left out: they run in a normal build configured "
                       "with -DCMAKE_INSTALL_PREFIX=/usr, as scripts/test.sh does")
    else()
        set(check ${PROJECT_SOURCE_DIR}/scripts/check-package.sh)
        set(out ${PROJECT_BINARY_DIR}/package-check)
        add_test(NAME package_build COMMAND ${check} build ${PROJECT_BINARY_DIR} ${out})
        set_tests_properties(package_build PROPERTIES FIXTURES_SETUP orlith_deb TIMEOUT 120)
        foreach(step lintian desktop appstream contents)
            add_test(NAME package_${step} COMMAND ${check} ${step} ${out})
            set_tests_properties(package_${step} PROPERTIES
                FIXTURES_REQUIRED orlith_deb SKIP_RETURN_CODE 77 TIMEOUT 120)
        endforeach()
    endif()
endif()
