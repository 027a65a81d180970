# Installation (program, resources, desktop entry, theme icon) and the Debian package built from it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tolvik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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
