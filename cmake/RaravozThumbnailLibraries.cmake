# The libraries of raravoz-index's thumbnails, found once for the whole build: libvips,
# TurboJPEG and libjpeg through pkg-config (only their headers are used to build: the libraries
# are loaded with dlopen on first use, by the sonames found here), and stb_image's header; on
# Windows TurboJPEG linked statically (RaravozTurboJPEG::static) beside the system's WIC.
# RARAVOZ_THUMBNAILS decides, at every configure, from what is found now:
#   RARAVOZ_HAVE_THUMBNAILS              whether thumbnails are built
#   RARAVOZ_THUMBNAILS_SUMMARY           one line for the configure summary
#   RARAVOZ_VIPS_INCLUDE_DIRS, RARAVOZ_VIPS_CFLAGS_OTHER, RARAVOZ_TURBOJPEG_INCLUDE_DIRS,
#   RARAVOZ_JPEG_INCLUDE_DIRS, RARAVOZ_STB_INCLUDE_DIR       what the compile needs
#   RARAVOZ_VIPS_SONAME, RARAVOZ_TURBOJPEG_SONAME, RARAVOZ_JPEG_SONAME, RARAVOZ_ZLIB_SONAME
#                                        what dlopen opens

include(${CMAKE_CURRENT_LIST_DIR}/RaravozLibraryFiles.cmake)

set(RARAVOZ_HAVE_THUMBNAILS OFF)
set(thumbnails_missing)
if(WIN32)
  if(NOT RARAVOZ_THUMBNAILS STREQUAL "OFF")
    # TurboJPEG cross-built by scripts/install-deps --windows (RaravozWindowsTurboJPEG.cmake);
    # the other formats come from the system's WIC.
    include(${CMAKE_CURRENT_LIST_DIR}/RaravozWindowsTurboJPEG.cmake)
    if(NOT TARGET RaravozTurboJPEG::static)
      set(thumbnails_missing
          "TurboJPEG for Windows (libturbojpeg.a; scripts/install-deps --windows builds it)")
    endif()
  endif()
elseif(NOT RARAVOZ_THUMBNAILS STREQUAL "OFF")
  find_package(PkgConfig QUIET)
  # prefix, pkg-config module, library file, what to name when it is missing
  set(thumbnail_modules
    "VIPS|vips|libvips|libvips with its glib headers (pkg-config vips, Debian: libvips-dev)"
    "TURBOJPEG|libturbojpeg|libturbojpeg|TurboJPEG (pkg-config libturbojpeg, Debian: libturbojpeg0-dev)"
    "JPEG|libjpeg|libjpeg|libjpeg (pkg-config libjpeg, Debian: libjpeg62-turbo-dev)"
    # zlib reads the length of a PNG's colour profile before any decoder allocates it.
    "ZLIB|zlib|libz|zlib (pkg-config zlib, Debian: zlib1g-dev)")
  foreach(entry IN LISTS thumbnail_modules)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 prefix)
    list(GET fields 1 module)
    list(GET fields 2 file_name)
    list(GET fields 3 what)
    set(library "")
    if(PkgConfig_FOUND)
      # A module that was not found is looked for again at each configure.
      pkg_check_modules(RARAVOZ_${prefix} QUIET ${module})
      raravoz_pkg_library(RARAVOZ_${prefix} ${file_name} library)
    endif()
    if(library)
      raravoz_soname("${library}" RARAVOZ_${prefix}_SONAME)
    else()
      list(APPEND thumbnails_missing "${what}")
    endif()
  endforeach()
  if(NOT PkgConfig_FOUND)
    set(thumbnails_missing "pkg-config, which finds libvips, TurboJPEG and libjpeg")
  endif()
  find_path(RARAVOZ_STB_INCLUDE_DIR stb/stb_image.h)
  if(NOT RARAVOZ_STB_INCLUDE_DIR)
    list(APPEND thumbnails_missing "stb_image (stb/stb_image.h, Debian: libstb-dev)")
  endif()
endif()

list(JOIN thumbnails_missing ", " thumbnails_missing_text)
if(RARAVOZ_THUMBNAILS STREQUAL "OFF")
  set(RARAVOZ_THUMBNAILS_SUMMARY "no (RARAVOZ_THUMBNAILS=OFF)")
elseif(thumbnails_missing AND RARAVOZ_THUMBNAILS STREQUAL "ON")
  message(FATAL_ERROR "RARAVOZ_THUMBNAILS=ON, but thumbnails need what is not found: "
                      "${thumbnails_missing_text}. Install it (scripts/install-deps), or configure "
                      "with RARAVOZ_THUMBNAILS=AUTO or OFF to build raravoz-index without -t.")
elseif(thumbnails_missing)
  set(RARAVOZ_THUMBNAILS_SUMMARY "no: missing ${thumbnails_missing_text}")
elseif(WIN32)
  set(RARAVOZ_HAVE_THUMBNAILS ON)
  set(RARAVOZ_THUMBNAILS_SUMMARY "yes (TurboJPEG ${RARAVOZ_WINDOWS_TURBOJPEG_LIBRARY}, WIC)")
else()
  set(RARAVOZ_HAVE_THUMBNAILS ON)
  string(CONCAT RARAVOZ_THUMBNAILS_SUMMARY
         "yes (libvips ${RARAVOZ_VIPS_VERSION}, TurboJPEG ${RARAVOZ_TURBOJPEG_VERSION}, "
         "libjpeg ${RARAVOZ_JPEG_VERSION}, stb_image)")
endif()
