# libjpeg-turbo's TurboJPEG API for the Windows build, a static library that scripts/windows-deps
# (run by scripts/install-deps --windows) cross-builds from Debian's source package into
# RARAVOZ_WINDOWS_DEPS/libjpeg-turbo-VERSION. Found, it is the imported target
# RaravozTurboJPEG::static; the configure output says whether it was.
set(RARAVOZ_WINDOWS_DEPS "$ENV{RARAVOZ_WINDOWS_DEPS}" CACHE PATH
    "Folder of the Windows libraries scripts/windows-deps builds (scripts/windows-deps --folder)")

set(turbojpeg_hints)
if(RARAVOZ_WINDOWS_DEPS)
  # The newest version first, when the cache holds several.
  file(GLOB turbojpeg_hints LIST_DIRECTORIES true "${RARAVOZ_WINDOWS_DEPS}/libjpeg-turbo-*")
  list(SORT turbojpeg_hints COMPARE NATURAL ORDER DESCENDING)
endif()
# The cache folder lies outside the MinGW root the toolchain confines searches to.
find_path(RARAVOZ_WINDOWS_TURBOJPEG_INCLUDE_DIR turbojpeg.h HINTS ${turbojpeg_hints}
          PATH_SUFFIXES include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(RARAVOZ_WINDOWS_TURBOJPEG_LIBRARY NAMES libturbojpeg.a HINTS ${turbojpeg_hints}
             PATH_SUFFIXES lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(RARAVOZ_WINDOWS_TURBOJPEG_INCLUDE_DIR AND RARAVOZ_WINDOWS_TURBOJPEG_LIBRARY)
  add_library(RaravozTurboJPEG::static STATIC IMPORTED GLOBAL)
  set_target_properties(RaravozTurboJPEG::static PROPERTIES
    IMPORTED_LOCATION "${RARAVOZ_WINDOWS_TURBOJPEG_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${RARAVOZ_WINDOWS_TURBOJPEG_INCLUDE_DIR}")
  message(STATUS "TurboJPEG for Windows: ${RARAVOZ_WINDOWS_TURBOJPEG_LIBRARY}")
else()
  message(STATUS "TurboJPEG for Windows: not found (RARAVOZ_WINDOWS_DEPS is "
                 "\"${RARAVOZ_WINDOWS_DEPS}\"; scripts/install-deps --windows builds it)")
endif()
