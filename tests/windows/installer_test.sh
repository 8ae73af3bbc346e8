#!/usr/bin/env bash
# The Windows installer under Wine, in three steps that ctest runs as a fixture:
#   install    makes Raravoz-<version>-win64.exe with `cpack -G NSIS`, installs it with /S and
#              checks the files under Program Files (the programs importing only the system's
#              DLLs), the Start-menu shortcuts and the entry in the list of installed programs;
#   programs   runs the installed programs from Program Files;
#   uninstall  runs the entry's uninstall command with /S and checks that no file, shortcut or
#              registry key of the install is left.
# Usage: installer_test.sh STEP BUILD_DIR VERSION WINE WINEPREFIX [DESKTOP_PROGRAM]
#   DESKTOP_PROGRAM is "raravoz.exe" when the build has the desktop program.
set -euo pipefail

step=$1 build=$2 version=$3 wine=$4
export WINEPREFIX=$5 WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
desktop=${6:-}

fail() {
    echo "installer test ($step): FAIL: $*" >&2
    exit 1
}

install_dir="$WINEPREFIX/drive_c/Program Files/Raravoz"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Raravoz"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Raravoz'
maker_key='HKLM\Software\The Raravoz Project'
work="$build/installer-test"

# The value of a registry value as `reg query` prints it, or nothing when there is none.
reg_value() {
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }
# Files and folders, one a line, sorted, relative to the folder given.
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

case $step in
install)
    rm -rf "$work"
    mkdir -p "$work"
    cpack=$(sed -n 's/^CMAKE_CPACK_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
    [[ -x $cpack ]] || cpack=$(command -v cpack)
    "$cpack" -G NSIS --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
        fail "cpack -G NSIS failed: $(tail -n 20 "$work/cpack.log")"
    installer="$work/Raravoz-$version-win64.exe"
    [[ -f $installer ]] || fail "cpack made no $(basename "$installer"): $(ls "$work")"
    file "$installer" | grep -q 'PE32+ executable (GUI) x86-64' ||
        fail "the installer is not a 64-bit Windows program: $(file -b "$installer")"

    # An install that an interrupted run left is removed by the installer itself first.
    (cd "$work" && timeout 120 "$wine" "Raravoz-$version-win64.exe" /S) ||
        fail "the silent install failed with status $?"

    expected=$'./LICENSE.txt\n./Uninstall.exe\n./raravoz-index.exe'
    [[ -n $desktop ]] && expected+=$'\n'"./$desktop"
    expected=$(LC_ALL=C sort <<<"$expected")
    [[ -d $install_dir ]] || fail "nothing was installed in C:\\Program Files\\Raravoz"
    got=$(listing "$install_dir")
    [[ $got == "$expected" ]] ||
        fail "C:\\Program Files\\Raravoz holds"$'\n'"$got"$'\n'"instead of"$'\n'"$expected"

    shortcuts=$'./Uninstall.lnk'
    [[ -n $desktop ]] && shortcuts=$'./Raravoz.lnk\n./Uninstall.lnk'
    got=$(listing "$start_menu" 2>/dev/null) || fail "no Start-menu folder Raravoz"
    [[ $got == "$shortcuts" ]] || fail "the Start-menu folder holds"$'\n'"$got"$'\n'"instead of"$'\n'"$shortcuts"
    if [[ -n $desktop ]]; then
        # A shell link holds its target's path as text (wide or narrow, by Windows version).
        tr -d '\0' <"$start_menu/Raravoz.lnk" | grep -aq "Raravoz.$desktop" ||
            fail "the Start-menu shortcut Raravoz does not point to $desktop"
    fi

    for pair in "DisplayName=Raravoz" "DisplayVersion=$version" "Publisher=The Raravoz Project" \
        "UninstallString=\"C:\\Program Files\\Raravoz\\Uninstall.exe\""; do
        name=${pair%%=*} want=${pair#*=}
        got=$(reg_value "$uninstall_key" "$name")
        [[ $got == "$want" ]] || fail "the uninstall entry's $name is \"$got\", not \"$want\""
    done
    # Linked statically: each program imports only DLLs of Windows itself, which the system
    # folder holds (so none needs to sit beside it).
    objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump) ||
        fail "no objdump to read the programs' imports (binutils-mingw-w64-x86-64)"
    system32="$WINEPREFIX/drive_c/windows/system32"
    for program in raravoz-index.exe $desktop; do
        imports=$("$objdump" -p "$install_dir/$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
        grep -qix kernel32.dll <<<"$imports" || fail "no imports could be read from $program"
        while read -r dll; do
            [[ -n $(find "$system32" -maxdepth 1 -iname "$dll" -print -quit) ]] ||
                fail "$program imports $dll, which is not a DLL of the system"
        done <<<"$imports"
    done
    echo "installed: $(listing "$install_dir" | tr '\n' ' ')"
    ;;

programs)
    out=$(cd "$work" && "$wine" 'C:\Program Files\Raravoz\raravoz-index.exe' --version 2>&1) ||
        fail "the installed raravoz-index.exe --version failed: $out"
    [[ ${out%$'\r'} == "raravoz-index $version"* ]] ||
        fail "the installed raravoz-index.exe --version printed \"$out\""
    # The installed raravoz-index writes a page of a folder given in Windows form.
    rm -rf "$work/pics" && mkdir -p "$work/pics" && : >"$work/pics/a.gif"
    folder=$("$wine" winepath -w "$work/pics" 2>/dev/null | tr -d '\r')
    "$wine" 'C:\Program Files\Raravoz\raravoz-index.exe' "$folder" ||
        fail "the installed raravoz-index.exe did not write a page of $folder"
    grep -q 'HREF="a.gif"' "$work/pics/raravoz.htm" || fail "the page lists no a.gif"
    echo "raravoz-index.exe from Program Files: ${out%$'\r'}"
    ;;

uninstall)
    command=$(reg_value "$uninstall_key" UninstallString)
    [[ -n $command ]] || fail "the list of installed programs has no Raravoz"
    command=${command#\"} command=${command%\"}
    (cd "$work" && "$wine" "$command" /S) || fail "the silent uninstall failed with status $?"
    # The uninstaller runs from a copy in the temporary folder, so the command returns at once:
    # wait for it to finish, at most a minute.
    for ((i = 0; i < 600; i++)); do
        [[ -e $install_dir ]] || key_exists "$uninstall_key" || break
        sleep 0.1
    done
    [[ ! -e $install_dir ]] ||
        fail "C:\\Program Files\\Raravoz is left with"$'\n'"$(listing "$install_dir")"
    [[ ! -e $start_menu ]] || fail "the Start-menu folder Raravoz is left"
    ! key_exists "$uninstall_key" || fail "the entry in the list of installed programs is left"
    ! key_exists "$maker_key" || fail "the registry key $maker_key is left"
    echo "uninstalled: no file, shortcut or registry key left"
    ;;
*)
    fail "unknown step (install, programs or uninstall)"
    ;;
esac
