# Where `cmake --install` puts the programs and what the desktop reads about them (menu entry,
# icons, AppStream metainfo, manual pages, help page), and the Debian package CPack makes of
# that tree (cpack -G DEB in a Release build; scripts/package does it all and runs lintian).
# The documentation folder is named after the package.
set(CMAKE_INSTALL_DOCDIR share/doc/quorvex)
include(GNUInstallDirs)

set(QUORVEX_APP_ID "org.brennick.Quorvex")
set(QUORVEX_DESKTOP_ID "quorvex.desktop")

install(TARGETS quorvexctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/help)

# Manual pages, with the version filled in, compressed as Debian keeps them.
set(QUORVEX_MAN_PAGES quorvexctl)
if(QUORVEX_GUI)
    list(APPEND QUORVEX_MAN_PAGES quorvex)
endif()
foreach(page ${QUORVEX_MAN_PAGES})
    configure_file(resources/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
                       COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/man/${page}.1
                       DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1)
    list(APPEND QUORVEX_MAN_OUTPUTS ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(quorvex_man ALL DEPENDS ${QUORVEX_MAN_OUTPUTS})

# What Debian asks of every package's documentation folder.
execute_process(COMMAND env LC_ALL=C date -R -u -d ${QUORVEX_RELEASE_DATE}
                OUTPUT_VARIABLE QUORVEX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(resources/package/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)
# The package's own revision of this upstream version (not a native Debian package).
set(QUORVEX_PACKAGE_RELEASE 1)
set(QUORVEX_DEBIAN_VERSION "${PROJECT_VERSION}-${QUORVEX_PACKAGE_RELEASE}")
configure_file(resources/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
                   COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/package/changelog
                   COMMAND ${CMAKE_COMMAND} -E rename ${CMAKE_BINARY_DIR}/package/changelog.gz
                           ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(quorvex_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(QUORVEX_GUI)
    install(TARGETS quorvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The menu entry (Exec=quorvex finds the installed program). No autostart entry is
    # installed for everyone: a person turns that on for themselves on the Technique page.
    install(FILES resources/desktop/${QUORVEX_DESKTOP_ID}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(resources/desktop/metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/desktop/${QUORVEX_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/desktop/${QUORVEX_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The application icon: the drawing itself, and pixel sizes for desktops and panels that
    # take no SVG, drawn from it by the build.
    install(FILES resources/icons/quorvex.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    add_executable(quorvex_iconrender tools/iconrender.cpp)
    target_link_libraries(quorvex_iconrender PRIVATE Qt6::Gui Qt6::Svg)
    foreach(size 16 22 24 32 48 64 128 256)
        set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/quorvex.png)
        add_custom_command(OUTPUT ${png}
                           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                                   $<TARGET_FILE:quorvex_iconrender>
                                   ${CMAKE_SOURCE_DIR}/resources/icons/quorvex.svg ${size} ${png}
                           DEPENDS quorvex_iconrender ${CMAKE_SOURCE_DIR}/resources/icons/quorvex.svg)
        list(APPEND QUORVEX_ICON_PNGS ${png})
        install(FILES ${png}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(quorvex_icons ALL DEPENDS ${QUORVEX_ICON_PNGS})
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Brennick")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUORVEX_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "challenge-response mail filter for a POP3 mailbox")
# The synopsis line comes from the summary; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvex guards one POP3 mailbox against unsolicited mail. Every few minutes,
or on demand, it logs in to the mail server and decides about each waiting
message: mail from accepted senders stays for the mail reader, mail from
refused senders is deleted, and a stranger is answered with a one-time code;
a stranger who replies with the code becomes a request to accept or refuse.
Deleted mail is kept in a quarantine for a while.
.
The package holds the desktop program quorvex, which lives in the
notification area, and quorvexctl, the same filter from the command line for
scripts and cron.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORVEX_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORVEX_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads at run time rather than links: the SVG plugins that draw the
# window and tray icons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# Qt's own translations of its standard buttons and dialogs; xdg-open, which opens the
# browser for an OAuth2 sign-in (without it the address is shown to open by hand).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
