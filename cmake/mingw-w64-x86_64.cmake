# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (POSIX threads), and runs what it
# builds under Wine with a prefix of its own inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RARAVOZ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RARAVOZ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RARAVOZ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${RARAVOZ_MINGW}-windres)

# Look for headers and libraries among the MinGW ones only, never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${RARAVOZ_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so the programs run without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs and tests run under Wine: quiet, and in a prefix that belongs to this build.
find_program(RARAVOZ_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RARAVOZ_WINE)
  set(RARAVOZ_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the tests run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env "WINEPREFIX=${RARAVOZ_WINEPREFIX}" WINEARCH=win64 WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${RARAVOZ_WINE})
endif()
