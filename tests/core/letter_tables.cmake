# Regenerates the natural order's letter tables from this machine's Unicode data files and fails
# on any difference from the committed core/letter_tables.inc: then the data is of another
# Unicode version or the generator changed, and the table must be regenerated and committed
# on purpose, since it changes the order of names.
# Arguments: -DPYTHON=... -DSOURCE=<repository> -DDATA=<folder of the data files> -DWORK=<folder>
if(NOT PYTHON)
  message(FATAL_ERROR "python3 is needed to regenerate the letter tables from ${DATA}")
endif()
file(MAKE_DIRECTORY ${WORK})
set(made ${WORK}/letter_tables.inc)
execute_process(
  COMMAND ${PYTHON} ${SOURCE}/scripts/gen-unicode-tables.py ${DATA}/UnicodeData.txt
          ${DATA}/CaseFolding.txt ${made}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/gen-unicode-tables.py failed on the data files of ${DATA}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE}/core/letter_tables.inc ${made}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  file(STRINGS ${made} stamp LIMIT_COUNT 2)
  message(FATAL_ERROR "core/letter_tables.inc differs from the table made from ${DATA} "
                      "(${stamp}). Regenerate it with scripts/gen-unicode-tables.py and commit it "
                      "if the new order of names is intended.")
endif()
