# The layers of the source tree and which may use which, held by the build: every include
# folder is the project's root, so the compiler alone would let any file include any other.
#
#   raravoz_layer(FOLDER [USES LAYER...] [ALIASES PART=LAYER...])
#
# declares FOLDER (relative to the project's root) a layer that may include headers of itself
# and of the LAYERs only; a folder inside another layer's (tests/ui in tests) is a layer of its
# own. ALIASES names the first part of the include paths of generated headers (raravoz/maker.h).
# raravoz_check_layers(), called once after every target exists, adds the checks: every build
# checks every C and C++ file below each FOLDER (files added later too) whenever one of them
# changes, and before any target compiling a file of the layer is built. An include of a layer
# that FOLDER may not use fails the build, naming the file, the line and what it may use.
include(${CMAKE_CURRENT_LIST_DIR}/RaravozLayerOf.cmake)

set(RARAVOZ_CHECK_INCLUDES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/RaravozCheckIncludes.cmake)

function(raravoz_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;ALIASES")
  set_property(GLOBAL APPEND PROPERTY RARAVOZ_LAYERS "${folder}")
  set_property(GLOBAL PROPERTY RARAVOZ_LAYER_USES_${folder} "${arg_USES}")
  set_property(GLOBAL APPEND PROPERTY RARAVOZ_LAYER_ALIASES ${arg_ALIASES})
endfunction()

function(raravoz_check_layers)
  get_property(layers GLOBAL PROPERTY RARAVOZ_LAYERS)
  get_property(aliases GLOBAL PROPERTY RARAVOZ_LAYER_ALIASES)
  set(stamp_dir ${PROJECT_BINARY_DIR}/layers)
  file(MAKE_DIRECTORY ${stamp_dir})  # not every generator makes the folders of its outputs
  foreach(folder IN LISTS layers)
    get_property(uses GLOBAL PROPERTY RARAVOZ_LAYER_USES_${folder})
    foreach(used IN LISTS uses)
      if(NOT used IN_LIST layers)
        message(FATAL_ERROR "The layer ${folder} uses ${used}, which is not a layer")
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${folder}" name)
    set(stamp ${stamp_dir}/${name}.checked)
    # The files are listed again at each build (CONFIGURE_DEPENDS), so a new file is checked
    # as soon as it is there.
    set(sources)
    foreach(pattern c cc cpp cxx h hpp inc in mm rc)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.${pattern})
      list(APPEND sources ${found})
    endforeach()
    # Lists go to the script with "|" between their items, which no shell splits.
    string(REPLACE ";" "|" uses_arg "${uses}")
    string(REPLACE ";" "|" layers_arg "${layers}")
    string(REPLACE ";" "|" aliases_arg "${aliases}")
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DLAYER=${folder}
              "-DALLOWED=${uses_arg}" "-DLAYERS=${layers_arg}" "-DALIASES=${aliases_arg}"
              -DSTAMP=${stamp}
              -P ${RARAVOZ_CHECK_INCLUDES_SCRIPT}
      DEPENDS ${sources} ${RARAVOZ_CHECK_INCLUDES_SCRIPT}
      COMMENT "Checking the includes of ${folder}/ against its layers"
      VERBATIM)
    add_custom_target(raravoz_layer_${name} ALL DEPENDS ${stamp})
  endforeach()

  # Each target waits for the checks of the layers its sources belong to.
  raravoz_all_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(target_layers)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE inside)
      if(NOT inside)
        continue()
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      raravoz_layer_of("${relative}" layers best)
      if(best)
        list(APPEND target_layers ${best})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES target_layers)
    foreach(folder IN LISTS target_layers)
      string(MAKE_C_IDENTIFIER "${folder}" name)
      add_dependencies(${target} raravoz_layer_${name})
    endforeach()
  endforeach()
endfunction()

# Every target made in DIRECTORY and the folders below it.
function(raravoz_all_targets directory out)
  get_property(found DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    raravoz_all_targets(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
