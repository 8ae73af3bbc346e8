# Configures, builds and runs tests/maker with a maker name and address holding quotes, a tab and
# backslashes: the generated header must hold them byte for byte.
# Run: cmake -DRARAVOZ_SOURCE=... -DWORK=... -DGENERATOR=... -DCXX=... -P check.cmake
set(maker "Ann \"Q\"\tO\\Neil \$x @y@ \\t é")
set(email "a\"b\t@example.org")
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${RARAVOZ_SOURCE}/tests/maker" -B "${WORK}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}" "-DRARAVOZ_SOURCE=${RARAVOZ_SOURCE}"
          "-DRARAVOZ_MAKER=${maker}" "-DRARAVOZ_MAKER_EMAIL=${email}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with the hostile maker failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generated maker header does not compile")
endif()
execute_process(COMMAND "${WORK}/maker_check" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generated maker header does not hold the maker byte for byte")
endif()
