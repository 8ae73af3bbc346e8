# GoogleTest for the tests: the installed package, or, in a cross build, built from the
# sources Debian's googletest package puts under /usr/src (nothing is downloaded).
if(CMAKE_CROSSCOMPILING)
  if(NOT EXISTS ${RARAVOZ_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${RARAVOZ_GOOGLETEST_SOURCE}: install googletest")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${RARAVOZ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest is not ours to keep free of warnings.
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "-w")
else()
  find_package(GTest REQUIRED)
endif()
