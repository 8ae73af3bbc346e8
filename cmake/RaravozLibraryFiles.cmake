# Libraries that a program loads with dlopen on first use, rather than links: their file as
# pkg-config finds it, and the soname dlopen opens.

# The soname of a shared library file (libvips.so -> libvips.so.42), from its links and name.
function(raravoz_soname library out)
  get_filename_component(real "${library}" REALPATH)
  get_filename_component(name "${real}" NAME)
  if(IS_SYMLINK "${library}")
    file(READ_SYMLINK "${library}" link)
    get_filename_component(link "${link}" NAME)
    if(link MATCHES "\\.so\\.[0-9]+$")
      set(name "${link}")
    endif()
  endif()
  string(REGEX REPLACE "^(.*\\.so\\.[0-9]+).*$" "\\1" name "${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The shared library file named NAME.so among what pkg_check_modules(PREFIX ...) found, or "".
function(raravoz_pkg_library prefix name out)
  set(library "")
  foreach(candidate IN LISTS ${prefix}_LINK_LIBRARIES)
    get_filename_component(candidate_name "${candidate}" NAME)
    if(candidate_name MATCHES "^${name}\\.so" AND EXISTS "${candidate}")
      set(library "${candidate}")
      break()
    endif()
  endforeach()
  set(${out} "${library}" PARENT_SCOPE)
endfunction()
