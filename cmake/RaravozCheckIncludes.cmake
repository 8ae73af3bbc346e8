# Checks the #include lines of every C and C++ file below one folder against the layers that
# folder may use, and fails naming each include that crosses to a layer it may not use.
# Run by the build (raravoz_layer in RaravozLayers.cmake), or by hand:
#   cmake -DROOT=... -DLAYER=core -DALLOWED="" -DLAYERS="core;cli;..." -DALIASES="raravoz=core"
#         [-DSTAMP=file] -P RaravozCheckIncludes.cmake
# Lists are given with ";" or "|" between their items.
# ROOT      the project's source folder; every include folder is ROOT or ROOT/tests
# LAYER     the folder checked, relative to ROOT (such as core or tests/ui)
# ALLOWED   the layers LAYER may include besides itself
# LAYERS    every layer folder, relative to ROOT; a file belongs to the longest that holds it
# ALIASES   first parts of include paths that name generated headers, as PART=LAYER
# STAMP     written when every include is allowed, so the build runs the check again only when
#           a file changes
cmake_minimum_required(VERSION 3.25)

foreach(variable ROOT LAYER LAYERS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "RaravozCheckIncludes.cmake needs -D${variable}=...")
  endif()
endforeach()

foreach(variable ALLOWED LAYERS ALIASES)
  string(REPLACE "|" ";" ${variable} "${${variable}}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/RaravozLayerOf.cmake)

set(alias_parts "")
foreach(alias IN LISTS ALIASES)
  string(REPLACE "=" ";" pair "${alias}")
  list(GET pair 0 part)
  list(GET pair 1 layer)
  list(APPEND alias_parts "${part}")
  set(alias_layer_${part} "${layer}")
endforeach()

set(folder "${ROOT}/${LAYER}")
file(GLOB_RECURSE files LIST_DIRECTORIES false
     "${folder}/*.c" "${folder}/*.cc" "${folder}/*.cpp" "${folder}/*.cxx" "${folder}/*.h"
     "${folder}/*.hpp" "${folder}/*.inc" "${folder}/*.in" "${folder}/*.mm" "${folder}/*.rc")
list(SORT files)

set(faults "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH relative "${ROOT}" "${file}")
  # A file of a layer nested inside this folder (tests/ui below tests) is that layer's.
  raravoz_layer_of("${relative}" LAYERS own)
  if(NOT own STREQUAL LAYER)
    continue()
  endif()
  get_filename_component(file_dir "${file}" DIRECTORY)
  # One list item per line: the characters that CMake's lists treat specially are masked first.
  file(READ "${file}" text)
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    # Where the compiler finds it: beside the file (quoted includes only), then the include
    # folders. Headers found nowhere in the project are the system's.
    set(found "")
    set(candidates "")
    if(quoted STREQUAL "\"")
      list(APPEND candidates "${file_dir}/${name}")
    endif()
    list(APPEND candidates "${ROOT}/${name}" "${ROOT}/tests/${name}")
    foreach(candidate IN LISTS candidates)
      if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
        set(found "${candidate}")
        break()
      endif()
    endforeach()
    string(REGEX REPLACE "/.*" "" first_part "${name}")
    if(found)
      get_filename_component(found "${found}" ABSOLUTE)
      file(RELATIVE_PATH found_relative "${ROOT}" "${found}")
      if(found_relative MATCHES "^\\.\\./")
        continue()  # outside the project
      endif()
      raravoz_layer_of("${found_relative}" LAYERS target)
      if(target STREQUAL "")
        set(target "${found_relative}")
      endif()
    elseif(name MATCHES "/" AND first_part IN_LIST alias_parts)
      set(target "${alias_layer_${first_part}}")
    else()
      continue()
    endif()
    if(target STREQUAL LAYER OR target IN_LIST ALLOWED)
      continue()
    endif()
    if(ALLOWED)
      list(JOIN ALLOWED ", " may)
      set(may "its own headers and those of ${may}")
    else()
      set(may "its own headers")
    endif()
    if(quoted STREQUAL "<")
      set(spelled "<${name}>")
    else()
      set(spelled "\"${name}\"")
    endif()
    string(APPEND faults
      "${relative}:${number}: includes ${spelled} of ${target}; "
      "${LAYER} may include only ${may}\n")
  endforeach()
endforeach()

if(faults)
  # Printed as they are, one line each, where a compiler would print its errors.
  message(NOTICE "${faults}")
  message(FATAL_ERROR "${LAYER}/ includes what its layer may not use (the layers and what "
                      "each may use are listed in the top CMakeLists.txt)")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
