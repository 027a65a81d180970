# Installation (program, resources, desktop entry, theme icon) and the Debian package built from it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tolvik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The manual page goes in compressed, as Debian keeps them; gzip -n leaves no time stamp in the file.
find_program(TOLVIK_GZIP gzip)
if(TOLVIK_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tolvik.1.gz
    COMMAND ${TOLVIK_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/tolvik.1 > ${CMAKE_BINARY_DIR}/tolvik.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tolvik.1)
  add_custom_target(tolvik_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/tolvik.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/tolvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tolvik.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/assets/app_icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME tolvik.png)

set(CPACK_PACKAGE_NAME tolvik)
set(CPACK_PACKAGE_VENDOR "Tolvik")
set(CPACK_PACKAGE_CONTACT "Tolvik developers <tolvik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sticky notes for the desktop")
set(CPACK_PACKAGE_DESCRIPTION "Every note is a small borderless window in one of seven colours; a manager window \
lists, searches and sorts them, and a trash keeps deleted notes. All notes live in ~/.tolvik.json, rewritten \
atomically after every change. Korean user interface.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The Qt libraries (the xcb platform plugin ships inside libqt6gui6) come from the program's own links; the
# fonts and Qt's Korean translations are loaded at run time and are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum, fonts-symbola, fonts-noto-color-emoji, qt6-translations-l10n")
include(CPack)
