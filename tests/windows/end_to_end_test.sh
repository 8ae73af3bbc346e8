#!/usr/bin/env bash
# The installed desktop program end to end, under Wine on the X display of the test run: the
# program is started from Program Files, BEGIN is clicked, a folder is typed into the real folder
# chooser, and the page it writes must equal, byte for byte, the one the installed
# raravoz-index.exe writes for the same folder; then again with the options dialog's Thumbnails
# box ticked, against raravoz-index.exe -t --lazy --viewer. Then the window is closed and the
# program must end. Each wait is bounded; the run takes about 1.5 seconds once Wine has started.
# Usage: end_to_end_test.sh WORK_DIR VERSION WINE WINEPREFIX [THUMBNAILS]
#   THUMBNAILS is "yes" when the build has thumbnails (and so the box), "no" otherwise.
set -euo pipefail

work=$1 version=$2 wine=$3 thumbnails=${5:-yes}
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
for tool in xdotool timeout cmp convert; do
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

# Pictures for the Thumbnails box, whose thumbnails the desktop program makes afresh.
photos='C:\raravoz-e2e\photos'
unix_photos="$WINEPREFIX/drive_c/raravoz-e2e/photos"
if [[ $thumbnails == yes ]]; then
    rm -rf "$unix_photos"
    mkdir -p "$unix_photos"
    convert -size 400x300 gradient:red-blue "$unix_photos/a b.jpg"
    convert -size 240x320 gradient:yellow-cyan "$unix_photos/c.gif"
    convert -size 300x200 xc:green "bmp3:$unix_photos/d.bmp"
    "$wine" "$index" -t --lazy --viewer "$photos" 2>/dev/null ||
        fail "raravoz-index.exe did not write the page of $photos with thumbnails"
    mv "$unix_photos/raravoz.htm" "$work/end-to-end/reference-thumbnails.htm"
    rm -rf "$unix_photos/raravoz-thumbs"
fi

"$wine" "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$xdotool_errors"' EXIT

# Windows are looked up by name among those of this program, which Wine marks with its pid. A
# search fails now and then when a window goes while it runs: it is tried again until the time
# is up, its errors kept for the message.
find_window() {  # NAME SECONDS: the id of the program's visible window named NAME
    local deadline=$((SECONDS + $2)) found
    while ((SECONDS < deadline)); do
        # --all: xdotool takes a window that meets any one condition otherwise.
        found=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" \
            2>>"$xdotool_errors" | head -n 1) || true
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

# BEGIN, the folder typed into the chooser, and the page, which must be the reference's.
begin_page() {  # WINDOWS_FOLDER UNIX_FOLDER REFERENCE
    # BEGIN's place in the main window: left 2520, top 1320, 2655 x 360 twips, at 96 DPI 168,
    # 88, 177 x 24 pixels; a point well inside it.
    xdotool mousemove --window "$window" 230 100 sleep 0.2 click 1 2>>"$xdotool_errors" ||
        fail "BEGIN could not be clicked"
    local chooser
    chooser=$(find_window "$prompt" 30)
    [[ -n $chooser ]] ||
        fail "clicking BEGIN opened no folder chooser; the program shows: $(windows)"

    xdotool windowactivate --sync "$chooser" 2>/dev/null ||
        xdotool windowfocus --sync "$chooser" 2>>"$xdotool_errors" ||
        fail "the folder chooser could not be activated"
    xdotool type --delay 15 "$1" 2>>"$xdotool_errors" || fail "the folder could not be typed"
    xdotool key Return 2>>"$xdotool_errors" || fail "Return could not be pressed"

    for ((i = 0; i < 300; i++)); do
        [[ -f $2/raravoz.htm ]] && break
        sleep 0.1
    done
    [[ -f $2/raravoz.htm ]] || fail "no page in $1 within 30 seconds; the program shows: $(windows)"
    cmp "$3" "$2/raravoz.htm" ||
        fail "the desktop program's page of $1 differs from raravoz-index.exe's: $(diff \
            "$3" "$2/raravoz.htm" | head -n 20)"
    [[ $(windows) == "$caption" ]] || fail "after the page of $1, the program shows: $(windows)"
}
begin_page "$folder" "$unix_folder" "$work/end-to-end/reference.htm"

# The Thumbnails box, ticked in the options dialog and committed by its close, makes BEGIN write
# the page of raravoz-index.exe -t --lazy --viewer. OPTIONS lies at 167, 128, 177 x 24 pixels of
# the main window; the box at 21, 336, 85 x 15 of the dialog's.
if [[ $thumbnails == yes ]]; then
    xdotool mousemove --window "$window" 230 140 sleep 0.2 click 1 2>>"$xdotool_errors" ||
        fail "OPTIONS could not be clicked"
    options=$(find_window 'Options:' 30)
    [[ -n $options ]] ||
        fail "clicking OPTIONS opened no options dialog; the program shows: $(windows)"
    xdotool mousemove --window "$options" 30 343 sleep 0.2 click 1 2>>"$xdotool_errors" ||
        fail "the Thumbnails box could not be clicked"
    xdotool windowactivate --sync "$options" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4 2>>"$xdotool_errors" || fail "Alt+F4 could not be pressed"
    for ((i = 0; i < 100; i++)); do
        [[ $(windows) == "$caption" ]] && break
        sleep 0.1
    done
    [[ $(windows) == "$caption" ]] || fail "the options dialog did not close: $(windows)"
    begin_page "$photos" "$unix_photos" "$work/end-to-end/reference-thumbnails.htm"
    [[ -f "$unix_photos/raravoz-thumbs/a b.jpg.jpg" ]] ||
        fail "the desktop program made no thumbnails"
fi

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
