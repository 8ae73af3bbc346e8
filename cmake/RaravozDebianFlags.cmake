# RARAVOZ_DEBIAN_BUILDFLAGS: compile and link with the flags Debian builds its packages with
# (dpkg-buildflags, every hardening feature on: fortified functions, stack protector, full
# RELRO with immediate binding), so a package made by `cpack -G DEB` passes lintian's hardening
# checks. Included before any target is made, since the flags reach only targets made after.
if(NOT RARAVOZ_DEBIAN_BUILDFLAGS)
  return()
endif()

find_program(RARAVOZ_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT RARAVOZ_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "RARAVOZ_DEBIAN_BUILDFLAGS=ON needs dpkg-buildflags (Debian: dpkg-dev)")
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${RARAVOZ_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${debian_LDFLAGS}")
endforeach()
message(STATUS "Debian's build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
