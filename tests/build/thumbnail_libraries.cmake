# Configures the project with libvips hidden from pkg-config (a pkg-config folder that holds
# only TurboJPEG's and libjpeg's files) and checks what RARAVOZ_THUMBNAILS does: ON fails at
# configure time naming what is missing, AUTO goes on without thumbnails, and the same build
# folder configured again once libvips is there builds them, as AUTO is decided afresh.
# Run: cmake -DRARAVOZ_SOURCE=... -DWORK=... -DGENERATOR=... -DCXX=... -DPKG_CONFIG=... -P
#      thumbnail_libraries.cmake

set(pc_dir "${WORK}/pkgconfig")
file(REMOVE_RECURSE "${WORK}")
foreach(module libturbojpeg libjpeg)
  execute_process(COMMAND "${PKG_CONFIG}" --variable pcfiledir ${module}
                  OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find ${module}")
  endif()
  file(COPY "${dir}/${module}.pc" DESTINATION "${pc_dir}")
endforeach()

# case name; pkg-config folder ("-" for the system's); RARAVOZ_THUMBNAILS ("-" to keep the
# folder's); whether the configure succeeds; text of its output; whether thumbnails are built
set(cases
  "without libvips, ON|${pc_dir}|ON|no|RARAVOZ_THUMBNAILS=ON, but thumbnails need what is not found: libvips|no"
  "without libvips, AUTO|${pc_dir}|AUTO|yes|thumbnails (-t) no: missing libvips|no"
  "libvips installed later, the same folder|-|-|yes|thumbnails (-t) yes (libvips|yes"
  "OFF|-|OFF|yes|thumbnails (-t) no (RARAVOZ_THUMBNAILS=OFF)|no"
  "a value of its own|-|maybe|no|RARAVOZ_THUMBNAILS is \"maybe\", not AUTO, ON or OFF|no")

set(build "${WORK}/build")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 pkg_config_dir)
  list(GET fields 2 thumbnails)
  list(GET fields 3 succeeds)
  list(GET fields 4 text)
  list(GET fields 5 built)
  set(environment --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_LIBDIR)
  if(NOT pkg_config_dir STREQUAL "-")
    list(APPEND environment "PKG_CONFIG_LIBDIR=${pkg_config_dir}")
  endif()
  set(option "")
  if(NOT thumbnails STREQUAL "-")
    set(option "-DRARAVOZ_THUMBNAILS=${thumbnails}")
  endif()
  # The ON case must not leave its folder to the next: a failed configure keeps its cache.
  if(succeeds STREQUAL "no")
    set(case_build "${WORK}/failing")
    file(REMOVE_RECURSE "${case_build}")
  else()
    set(case_build "${build}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${environment}
            "${CMAKE_COMMAND}" -S "${RARAVOZ_SOURCE}" -B "${case_build}" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${CXX}" -DRARAVOZ_BUILD_UI=OFF -DRARAVOZ_BUILD_TESTS=OFF
            -DRARAVOZ_BUILD_BENCH=OFF ${option}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps its messages; the check reads them as one line.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(status EQUAL 0)
    set(did_succeed yes)
  else()
    set(did_succeed no)
  endif()
  # The targets of the last generate, whatever the generator.
  set(has_thumbnails no)
  if(EXISTS "${case_build}/CMakeFiles/TargetDirectories.txt")
    file(STRINGS "${case_build}/CMakeFiles/TargetDirectories.txt" targets
         REGEX "/raravoz_thumbnails\\.dir$")
    if(targets)
      set(has_thumbnails yes)
    endif()
  endif()
  if(NOT did_succeed STREQUAL succeeds)
    string(APPEND failures "${name}: configure succeeded: ${did_succeed}, expected ${succeeds}\n")
  endif()
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND failures "${name}: the output lacks \"${text}\":\n${output}\n")
  endif()
  if(succeeds AND NOT has_thumbnails STREQUAL built)
    string(APPEND failures "${name}: thumbnails built: ${has_thumbnails}, expected ${built}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
