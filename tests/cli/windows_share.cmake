# Maps the share \\raravoz-host\share to C:\raravoz-unc in the tests' Wine prefix: Wine reads a
# UNC path \\HOST\SHARE\... as the folder dosdevices/unc/HOST/SHARE of its prefix.
#   cmake -DWINEPREFIX=prefix -P windows_share.cmake
set(folder "${WINEPREFIX}/drive_c/raravoz-unc")
set(host "${WINEPREFIX}/dosdevices/unc/raravoz-host")
file(MAKE_DIRECTORY "${folder}" "${host}")
file(REMOVE "${host}/share")
file(CREATE_LINK "../../c:/raravoz-unc" "${host}/share" SYMBOLIC)
