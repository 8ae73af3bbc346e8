# Resources of every Windows program: version information made from the project's version, the
# manifest (cmake/windows/program.manifest.in: long paths and the UTF-8 code page), and the
# program icon drawn from resources/icon.svg when rsvg-convert and ImageMagick exist. Each
# program calls raravoz_add_version_info(TARGET "description" [WINDOWED]) once; a WINDOWED
# program's manifest also asks for the common controls of version 6 and Per-Monitor v2 DPI.
find_program(RARAVOZ_RSVG_CONVERT rsvg-convert)
find_program(RARAVOZ_MAGICK NAMES magick convert)
set(RARAVOZ_HAS_WINDOWS_ICON OFF)
if(WIN32 AND RARAVOZ_RSVG_CONVERT AND RARAVOZ_MAGICK)
  set(RARAVOZ_HAS_WINDOWS_ICON ON)
endif()

function(raravoz_add_version_info target description)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "WINDOWED" "" "")
  set(RARAVOZ_RC_MANIFEST_DEPENDENCY "")
  set(RARAVOZ_RC_MANIFEST_DPI "")
  if(arg_WINDOWED)
    set(RARAVOZ_RC_MANIFEST_DEPENDENCY [=[

  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>]=])
    set(RARAVOZ_RC_MANIFEST_DPI [=[

      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>]=])
  endif()
  set(RARAVOZ_RC_NAME ${target})
  set(RARAVOZ_RC_FILENAME ${target}.exe)
  set(RARAVOZ_RC_DESCRIPTION "${description}")
  set(RARAVOZ_RC_MAKER "${RARAVOZ_MAKER}")
  set(RARAVOZ_RC_PATCH 0)
  if(DEFINED PROJECT_VERSION_PATCH AND NOT PROJECT_VERSION_PATCH STREQUAL "")
    set(RARAVOZ_RC_PATCH ${PROJECT_VERSION_PATCH})
  endif()
  set(RARAVOZ_RC_ICON "")
  set(icon ${PROJECT_BINARY_DIR}/windows/raravoz.ico)
  if(RARAVOZ_HAS_WINDOWS_ICON)
    set(RARAVOZ_RC_ICON "1 ICON \"${icon}\"")
    if(NOT TARGET raravoz_windows_icon)
      set(svg ${PROJECT_SOURCE_DIR}/resources/icon.svg)
      set(sizes 16 24 32 48 64 256)
      set(pngs "")
      set(commands "")
      foreach(size IN LISTS sizes)
        set(png ${PROJECT_BINARY_DIR}/windows/icon-${size}.png)
        list(APPEND pngs ${png})
        list(APPEND commands COMMAND ${RARAVOZ_RSVG_CONVERT} -w ${size} -h ${size} ${svg} -o ${png})
      endforeach()
      add_custom_command(OUTPUT ${icon}
        ${commands}
        COMMAND ${RARAVOZ_MAGICK} ${pngs} ${icon}
        DEPENDS ${svg}
        COMMENT "Drawing the Windows icon"
        VERBATIM)
      add_custom_target(raravoz_windows_icon DEPENDS ${icon})
    endif()
    add_dependencies(${target} raravoz_windows_icon)
  endif()
  set(manifest ${PROJECT_BINARY_DIR}/windows/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${manifest} @ONLY)
  set(RARAVOZ_RC_MANIFEST ${manifest})
  set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set(depends ${manifest})
  if(RARAVOZ_RC_ICON)
    list(APPEND depends ${icon})
  endif()
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()
