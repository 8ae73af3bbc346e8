# CLI11, header-only: its package when found; in a cross build, where the build machine's
# packages are out of reach, its headers copied alone so no other host header is seen.
find_package(CLI11 CONFIG QUIET)
if(NOT CLI11_FOUND)
  find_path(RARAVOZ_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include /usr/local/include
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(cli11Copy ${CMAKE_BINARY_DIR}/cli11-include)
  file(COPY ${RARAVOZ_CLI11_INCLUDE}/CLI DESTINATION ${cli11Copy})
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11Copy})
  message(STATUS "CLI11 headers from ${RARAVOZ_CLI11_INCLUDE}")
endif()
