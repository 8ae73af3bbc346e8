# Runs the Windows raravoz-index.exe under Wine with non-ASCII folders, pattern and background
# picture on its command line, and checks the pages and messages it writes.
#   cmake -DEXE=raravoz-index.exe -DWINE=wine64 -DWINEPREFIX=prefix -P windows_arguments.cmake
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
# Wine reads the Unix command line in the locale's encoding: UTF-8 here.
set(ENV{LC_ALL} C.UTF-8)

set(root "${WINEPREFIX}/drive_c/raravoz-arguments")
file(REMOVE_RECURSE "${root}")
set(folders "Zoë" "图片")
foreach(folder IN LISTS folders)
  foreach(name "Straße.gif" "写真.jpg" "a.gif")
    file(WRITE "${root}/${folder}/${name}" "x")
  endforeach()
endforeach()

function(expect_in haystack needle what)
  string(FIND "${haystack}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} lacks \"${needle}\":\n${haystack}")
  endif()
endfunction()

execute_process(
  COMMAND "${WINE}" "${EXE}" -v -p "Straße*;*.jpg" --background-picture "C:\\Bilder\\Straße.gif"
          "C:\\raravoz-arguments\\Zoë" "C:\\raravoz-arguments\\图片"
          "C:\\raravoz-arguments\\fehlt-ä"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, not 1 (one folder is missing):\n${out}\n${err}")
endif()
# Wine shows the output as a console or as a pipe depending on how it was started: CRLF or LF.
string(REPLACE "\r\n" "\n" out "${out}")
expect_in("${out}" "C:\\raravoz-arguments\\Zoë\\raravoz.htm: 2 pictures\n" "the output")
expect_in("${out}" "C:\\raravoz-arguments\\图片\\raravoz.htm: 2 pictures\n" "the output")
expect_in("${err}" "raravoz-index: Cannot list the folder C:\\raravoz-arguments\\fehlt-ä: "
          "the error output")

# The shown folder names its characters as numeric references; their ";" become "," here, as
# CMake would take them for list separators.
set(shown_Zoë "Zo&#235,")
set(shown_图片 "&#22270,&#29255,")
foreach(folder IN LISTS folders)
  file(READ "${root}/${folder}/raravoz.htm" page)
  string(REPLACE ";" "," page "${page}")
  expect_in("${page}" "<TITLE> Imagelist for C:\\raravoz-arguments\\${shown_${folder}} </TITLE>"
            "${folder}")
  expect_in("${page}" "BACKGROUND=\"file:///C:\\Bilder\\Stra%C3%9Fe.gif\"" "${folder}")
  expect_in("${page}" "<A HREF=\"Stra%C3%9Fe.gif\">" "${folder}")
  expect_in("${page}" "<A HREF=\"%E5%86%99%E7%9C%9F.jpg\">" "${folder}")
  string(FIND "${page}" "a.gif" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${folder}: a.gif is listed though no pattern matches it")
  endif()
endforeach()
file(REMOVE_RECURSE "${root}")
