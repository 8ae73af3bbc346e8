# Writes raravoz/maker.h: the maker's name and address as C++ string literals, byte for byte.

# out_var: text as a C++ string literal in which every byte is a hex escape, so quotes,
# backslashes, control characters and any other bytes come through unchanged.
function(raravoz_cpp_string_literal out_var text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out_var} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

# Generates <folder>/raravoz/maker.h from RARAVOZ_MAKER, RARAVOZ_MAKER_EMAIL and the version.
function(raravoz_write_maker_header folder)
  raravoz_cpp_string_literal(RARAVOZ_MAKER_LITERAL "${RARAVOZ_MAKER}")
  raravoz_cpp_string_literal(RARAVOZ_MAKER_EMAIL_LITERAL "${RARAVOZ_MAKER_EMAIL}")
  raravoz_cpp_string_literal(RARAVOZ_VERSION_LITERAL "${PROJECT_VERSION}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/maker.h.in ${folder}/raravoz/maker.h @ONLY)
endfunction()
