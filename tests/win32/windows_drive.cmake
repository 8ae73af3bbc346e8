# Maps the drive X: to C:\raravoz-drive-x in the tests' Wine prefix, so a test can choose a drive's
# root folder: Wine reads a drive letter as the link dosdevices/x: of its prefix.
#   cmake -DWINEPREFIX=prefix -P windows_drive.cmake
set(folder "${WINEPREFIX}/drive_c/raravoz-drive-x")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
file(REMOVE "${WINEPREFIX}/dosdevices/x:")
file(CREATE_LINK "../drive_c/raravoz-drive-x" "${WINEPREFIX}/dosdevices/x:" SYMBOLIC)
