# The licence and Debian's package documentation, and the settings of `cpack -G DEB`; on
# Windows, those of the installer that `cpack -G NSIS` makes (cmake/WindowsInstaller.cmake).

set(RARAVOZ_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/raravoz)
# The day the version in the top CMakeLists.txt was released, for the AppStream metainfo; the
# newest entry of resources/changelog carries the same version and day.
set(RARAVOZ_RELEASE_DATE 2026-12-22)
find_program(RARAVOZ_GZIP gzip)

# Debian wants the licence as a machine-readable copyright file and a changelog beside it;
# both are made from this tree so they cannot fall out of step with it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(POP_FRONT license_lines)  # the title "MIT License"
set(license_text "")
set(copyright_line "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(copyright_line "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    if(NOT license_text STREQUAL "")
      string(APPEND license_text " .\n")
    endif()
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
# Windows has no place for Debian's documents: its install holds the licence as a text file.
if(WIN32)
  set(RARAVOZ_DOC_INSTALL OFF)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  set(RARAVOZ_DOC_INSTALL ON)
endif()
file(WRITE ${debian_dir}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Raravoz\n"
  "Upstream-Contact: ${RARAVOZ_MAKER} <${RARAVOZ_MAKER_EMAIL}>\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_line}\n"
  "License: Expat\n"
  "${license_text}")
if(RARAVOZ_DOC_INSTALL)
  install(FILES ${debian_dir}/copyright DESTINATION ${RARAVOZ_DOC_DIR})
endif()

# The changelog is kept by hand in Debian's format; scripts/check-package checks that its
# newest entry names the version of the programs.
set(changelog ${debian_dir}/changelog.gz)
if(RARAVOZ_GZIP AND RARAVOZ_DOC_INSTALL)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/changelog ${debian_dir}
    COMMAND ${RARAVOZ_GZIP} -9 -n -f ${debian_dir}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(raravoz_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${RARAVOZ_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME raravoz)
set(CPACK_PACKAGE_VENDOR "${RARAVOZ_MAKER}")
set(CPACK_PACKAGE_CONTACT "${RARAVOZ_MAKER} <${RARAVOZ_MAKER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes a web page listing the pictures in a folder")
# Debian shows the description as it is written: lines of at most 79 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Raravoz writes raravoz.htm into a folder: a table of the folder's pictures,
each shown inline and linked to its file. The page is plain ASCII HTML whose
links work for any file name, and it is written atomically.
The package holds the Qt desktop program raravoz and the command
raravoz-index, which writes the same page from a script.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Raravoz)

set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies come from dpkg-shlibdeps; Qt loads its SVG and platform plugins at
# run time, so the SVG one is named here (the X11 one ships with libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(RARAVOZ_HAVE_QT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
  # Qt's translations, its Wayland plugin, and the bell: libcanberra, which the program opens
  # with dlopen at the first beep (so dpkg-shlibdeps cannot see it; without it the program
  # beeps with Qt), and the sound theme it plays from.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "qt6-translations-l10n, qt6-wayland, libcanberra0, sound-theme-freedesktop")
endif()
# raravoz-index opens libvips, TurboJPEG and libjpeg with dlopen on its first thumbnail, so
# dpkg-shlibdeps cannot see them.
if(RARAVOZ_HAVE_THUMBNAILS)
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ")
  endif()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "libvips42, libturbojpeg0, libjpeg62-turbo")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/WindowsInstaller.cmake)
endif()
include(CPack)
