#!/usr/bin/env bash
# The installed desktop program end to end, under Wine on the X display of the test run: the
# program is started from Program Files, BEGIN is clicked, a folder is typed into the real folder
# chooser, and the page it writes must equal, byte for byte, the one the installed
# raravoz-index.exe writes for the same folder. Then the window is closed and the program must
# end. Each wait is bounded; the run takes about 1.5 seconds once Wine has started.
# Usage: end_to_end_test.sh WORK_DIR VERSION WINE WINEPREFIX
set -euo pipefail

work=$1 version=$2 wine=$3
export WINEPREFIX=$4 WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
start=$SECONDS

xdotool_errors=$(mktemp)
fail() {
    echo "end-to-end test: FAIL: $*" >&2
    [[ -s $xdotool_errors ]] && echo "xdotool said: $(tail -n 5 "$xdotool_errors")" >&2
    exit 1
}
if [[ -z ${DISPLAY:-} ]]; then
    # Wine's desktop takes the display of the first program of the session, so the test run
    # as a whole must have one (scripts/test-windows gives it).
    echo "end-to-end test: no X display; scripts/test-windows runs this test on one" >&2
    exit 77
fi
for tool in xdotool timeout cmp; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps --windows)"
done

caption="Raravoz $version"
prompt="Select the folder containing the images for this page"
folder='C:\raravoz-e2e\pics'
unix_folder="$WINEPREFIX/drive_c/raravoz-e2e/pics"
program='C:\Program Files\Raravoz\raravoz.exe'
index='C:\Program Files\Raravoz\raravoz-index.exe'

# A folder of pictures whose names need encoding, one in a letter case of its own, and a file
# the default patterns leave out.
rm -rf "$unix_folder" "$work/end-to-end"
mkdir -p "$unix_folder" "$work/end-to-end"
for name in a.gif 'b c.jpg' 'Ünïcode #1.JPEG' 'x&y%.bmp' notes.txt; do
    printf '%s' "$name" >"$unix_folder/$name"
done
"$wine" "$index" "$folder" || fail "raravoz-index.exe did not write the page of $folder"
mv "$unix_folder/raravoz.htm" "$work/end-to-end/reference.htm"

"$wine" "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$xdotool_errors"' EXIT

# Windows are looked up by name among those of this program, which Wine marks with its pid. A
# search fails now and then when a window goes while it runs: it is tried again until the time
# is up, its errors kept for the message.
find_window() {  # NAME SECONDS: the id of the program's visible window named NAME
    local deadline=$((SECONDS + $2)) found
    while ((SECONDS < deadline)); do
        found=$(xdotool search --onlyvisible --pid "$pid" --name "^$1\$" 2>>"$xdotool_errors" |
            head -n 1) || true
        [[ -n $found ]] && { echo "$found"; return; }
        sleep 0.1
    done
}
windows() {
    { xdotool search --onlyvisible --pid "$pid" --name . getwindowname %@ 2>>"$xdotool_errors" ||
        true; } | paste -sd '|'
}

window=$(find_window "${caption//./\\.}" 60)
[[ -n $window ]] || fail "no window \"$caption\" appeared within 60 seconds"

# BEGIN's place in the main window: left 2520, top 1320, 2655 x 360 twips, at 96 DPI 168, 88,
# 177 x 24 pixels; a point well inside it.
xdotool mousemove --window "$window" 230 100 sleep 0.2 click 1 2>>"$xdotool_errors" ||
    fail "BEGIN could not be clicked"
chooser=$(find_window "$prompt" 30)
[[ -n $chooser ]] || fail "clicking BEGIN opened no folder chooser; the program shows: $(windows)"

xdotool windowactivate --sync "$chooser" 2>/dev/null ||
    xdotool windowfocus --sync "$chooser" 2>>"$xdotool_errors" ||
    fail "the folder chooser could not be activated"
xdotool type --delay 15 "$folder" 2>>"$xdotool_errors" || fail "the folder could not be typed"
xdotool key Return 2>>"$xdotool_errors" || fail "Return could not be pressed"

for ((i = 0; i < 300; i++)); do
    [[ -f $unix_folder/raravoz.htm ]] && break
    sleep 0.1
done
[[ -f $unix_folder/raravoz.htm ]] ||
    fail "no page in $folder within 30 seconds; the program shows: $(windows)"
cmp "$work/end-to-end/reference.htm" "$unix_folder/raravoz.htm" ||
    fail "the desktop program's page differs from raravoz-index.exe's: $(diff \
        "$work/end-to-end/reference.htm" "$unix_folder/raravoz.htm" | head -n 20)"
[[ $(windows) == "$caption" ]] || fail "after the page, the program shows: $(windows)"

# Alt+F4 on the main window ends the program.
xdotool windowactivate --sync "$window" 2>/dev/null ||
    xdotool windowfocus --sync "$window" 2>>"$xdotool_errors" ||
    fail "the main window could not be activated"
xdotool key --clearmodifiers alt+F4 2>>"$xdotool_errors" || fail "Alt+F4 could not be pressed"
for ((i = 0; i < 200; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
! kill -0 "$pid" 2>/dev/null || fail "the program is still running 20 seconds after Alt+F4"
wait "$pid" || fail "the program ended with status $?"
trap - EXIT
rm -f "$xdotool_errors"
echo "end to end: the page of $folder as raravoz-index.exe writes it; $((SECONDS - start)) s"
