# Builds a throw-away project of two layers, "core" and "cli" (cli may use core), whose targets
# both see the project's root as their include folder, as the real ones do: so the compiler
# alone would take any include. Then plants includes across the layers and checks that the
# build fails at once, naming the file, the line and the include, and builds again once the
# plant is gone. A header that no target compiles, added after the first build, and an include
# by a relative path are caught too.
# Run: cmake -DRARAVOZ_SOURCE=... -DWORK=... -DGENERATOR=... -DCXX=... -P wrong_include.cmake

set(source "${WORK}/source")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${source}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(LayerCheck LANGUAGES CXX)
add_library(core STATIC core/path_text.cpp)
add_library(cli STATIC cli/command_line.cpp)
target_include_directories(core PUBLIC \${PROJECT_SOURCE_DIR})
target_include_directories(cli PUBLIC \${PROJECT_SOURCE_DIR})
target_link_libraries(cli PUBLIC core)
include(${RARAVOZ_SOURCE}/cmake/RaravozLayers.cmake)
raravoz_layer(core)
raravoz_layer(cli USES core)
raravoz_check_layers()
")
file(WRITE "${source}/core/path_text.h" "#pragma once\ninline int PathText() { return 1; }\n")
set(core_source "// The core.\n#include <string>\n\n#include \"core/path_text.h\"\n")
file(WRITE "${source}/core/path_text.cpp" "${core_source}int Core() { return PathText(); }\n")
file(WRITE "${source}/cli/command_line.h" "#pragma once\ninline int CommandLine() { return 2; }\n")
file(WRITE "${source}/cli/command_line.cpp"
     "#include \"cli/command_line.h\"\n#include \"core/path_text.h\"\n"
     "int Cli() { return CommandLine() + PathText(); }\n")

set(failures "")
# Builds the project; checks whether it built and, when it must fail, that its output names
# the fault.
function(build_and_expect name expect_success fault)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_success AND NOT status EQUAL 0)
    string(APPEND failures "${name}: the build failed:\n${output}\n")
  elseif(NOT expect_success AND status EQUAL 0)
    string(APPEND failures "${name}: the build succeeded\n")
  elseif(NOT expect_success)
    string(FIND "${output}" "${fault}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: the output lacks \"${fault}\":\n${output}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the throw-away project does not configure:\n${output}")
endif()
build_and_expect("the layers as allowed" TRUE "")

# The core including a header of cli, which compiles, since cli's folder is on the path.
file(WRITE "${source}/core/path_text.cpp"
     "${core_source}#include \"cli/command_line.h\"\nint Core() { return CommandLine(); }\n")
build_and_expect("core/path_text.cpp including cli/" FALSE
  "core/path_text.cpp:5: includes \"cli/command_line.h\" of cli; core may include only its own headers")
# The same with angle brackets.
file(WRITE "${source}/core/path_text.cpp"
     "${core_source}#  include <cli/command_line.h>\nint Core() { return CommandLine(); }\n")
build_and_expect("core/path_text.cpp including <cli/...>" FALSE
  "core/path_text.cpp:5: includes <cli/command_line.h> of cli")
file(WRITE "${source}/core/path_text.cpp" "${core_source}int Core() { return PathText(); }\n")
build_and_expect("the plant removed" TRUE "")

# A new header of the core that no target compiles, reaching cli by a relative path.
file(WRITE "${source}/core/planted.h" "#pragma once\n#include \"../cli/command_line.h\"\n")
build_and_expect("a new header core/planted.h including ../cli/" FALSE
  "core/planted.h:2: includes \"../cli/command_line.h\" of cli")
file(REMOVE "${source}/core/planted.h")
build_and_expect("the new header removed" TRUE "")

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
