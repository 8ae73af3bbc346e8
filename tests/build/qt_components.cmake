# Configures the project with one Qt 6 component hidden from find_package and checks what the
# configure step says and does: the missing component is named, RARAVOZ_BUILD_UI=ON fails
# without it, AUTO goes on without the desktop program, and QtTest is asked for only when the
# tests are built (without it the program is still built, its widget tests are not).
# Run: cmake -DRARAVOZ_SOURCE=... -DWORK=... -DGENERATOR=... -DCXX=... -P qt_components.cmake

# hidden component; RARAVOZ_BUILD_UI; RARAVOZ_BUILD_TESTS; configure succeeds; text in its
# output ("-" for none); the desktop program's folder is made; the widget tests' folder is made
set(cases
  "Svg|ON|OFF|no|without its component Qt6Svg: the desktop program cannot be built|no|no"
  "Svg|AUTO|OFF|yes|without its component Qt6Svg: building the core and raravoz-index only|no|no"
  "Test|ON|ON|yes|without its component Qt6Test: the desktop program's|yes|no"
  "Test|AUTO|OFF|yes|-|yes|no")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 component)
  list(GET fields 1 ui)
  list(GET fields 2 tests)
  list(GET fields 3 succeeds)
  list(GET fields 4 text)
  list(GET fields 5 program)
  list(GET fields 6 widget_tests)
  set(build "${WORK}/${component}-${ui}-${tests}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${RARAVOZ_SOURCE}" -B "${build}" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_DISABLE_FIND_PACKAGE_Qt6${component}=ON"
            "-DRARAVOZ_BUILD_UI=${ui}" "-DRARAVOZ_BUILD_TESTS=${tests}"
            -DRARAVOZ_BUILD_BENCH=OFF -DRARAVOZ_THUMBNAILS=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps its messages; the check reads them as one line.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  set(name "Qt6${component} hidden, RARAVOZ_BUILD_UI=${ui}, RARAVOZ_BUILD_TESTS=${tests}")
  if(status EQUAL 0)
    set(did_succeed yes)
  else()
    set(did_succeed no)
  endif()
  if(EXISTS "${build}/ui/CMakeFiles")
    set(has_program yes)
  else()
    set(has_program no)
  endif()
  if(EXISTS "${build}/tests/ui")
    set(has_widget_tests yes)
  else()
    set(has_widget_tests no)
  endif()
  if(NOT did_succeed STREQUAL succeeds)
    string(APPEND failures "${name}: configure succeeded: ${did_succeed}, expected ${succeeds}\n")
  endif()
  if(text STREQUAL "-")
    if(output MATCHES "without its component [A-Za-z0-9]+")
      string(APPEND failures "${name}: says \"${CMAKE_MATCH_0}\", expected no component missing\n")
    endif()
  else()
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: the output lacks \"${text}\":\n${output}\n")
    endif()
  endif()
  if(succeeds AND NOT has_program STREQUAL program)
    string(APPEND failures "${name}: desktop program ${has_program}, expected ${program}\n")
  endif()
  if(succeeds AND NOT has_widget_tests STREQUAL widget_tests)
    string(APPEND failures "${name}: widget tests ${has_widget_tests}, expected ${widget_tests}\n")
  endif()
  file(REMOVE_RECURSE "${build}")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
