# The settings of `cpack -G NSIS`: Raravoz-<version>-win64.exe, a 64-bit installer that puts
# both programs and the licence into Program Files\Raravoz, adds a Start-menu shortcut to the
# desktop program and an entry to the list of installed programs, and whose uninstaller
# removes all of it. `/S` installs and uninstalls without a question.

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_FILE_NAME "Raravoz-${PROJECT_VERSION}-win64")
set(CPACK_NSIS_PACKAGE_NAME Raravoz)
set(CPACK_NSIS_DISPLAY_NAME Raravoz)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Raravoz)
# NSIS's default stub is 32-bit; the programs are 64-bit and belong in the 64-bit Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# An earlier install is removed first, so no file of an older version stays behind.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_CONTACT "${RARAVOZ_MAKER_EMAIL}")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
if(RARAVOZ_HAS_WINDOWS_ICON)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/windows/raravoz.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/windows/raravoz.ico)
endif()

# The desktop program's shortcut, named here rather than through CPACK_PACKAGE_EXECUTABLES,
# which would point into a bin\ folder the install does not have. The uninstaller's list of
# removals runs after it deletes the key "Software\<maker>\Raravoz", so it also removes the
# maker's key, when nothing else is in it.
if(TARGET raravoz)
  set(CPACK_NSIS_INSTALLED_ICON_NAME raravoz.exe)
  set(CPACK_NSIS_CREATE_ICONS_EXTRA
      "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Raravoz.lnk' '$INSTDIR\\\\raravoz.exe'")
  set(shortcut_removal "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Raravoz.lnk'\n")
else()
  set(CPACK_NSIS_INSTALLED_ICON_NAME raravoz-index.exe)
  set(shortcut_removal "")
endif()
set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "${shortcut_removal}DeleteRegKey /ifempty SHCTX 'Software\\\\${RARAVOZ_MAKER}'")
