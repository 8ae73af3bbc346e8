#!/bin/bash
# Starts the desktop program on a virtual X display under a real window manager (openbox) and
# checks its window as the X server sees it: the caption, the 344 x 170 client area, the fixed
# size, the outer frame centred on the screen, no maximising. Then closes it through the window
# manager, as the close box does, and checks that the program ends with status 0.
# Usage: xvfb_window_test.sh PATH_TO_RARAVOZ CAPTION
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

screen_width=1024  # the display under_openbox.sh makes
screen_height=768

if [[ "${1:-}" != --on-display ]]; then
    binary=${1:?usage: xvfb_window_test.sh PATH_TO_RARAVOZ CAPTION}
    expected=${2:?usage: xvfb_window_test.sh PATH_TO_RARAVOZ CAPTION}
    [[ -x "$binary" ]] || fail "$binary is not an executable program"
    for tool in xdotool xwininfo xprop python3; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (packages x11-utils, xdotool)"
    done
    exec bash "$(dirname "$0")/under_openbox.sh" bash "$0" --on-display "$binary" "$expected"
fi

binary=$2
expected=$3
"$binary" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${expected//./\\.}\$" | head -n 1) ||
    fail "no window named \"$expected\" appeared within 20 seconds"
[[ -n "$window" ]] || fail "no window named \"$expected\" appeared"

caption=$(xdotool getwindowname "$window")
[[ "$caption" == "$expected" ]] || fail "caption is \"$caption\", expected \"$expected\""

# The frame's extents are known once the window manager has framed the window.
for _ in $(seq 50); do
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p')
    [[ -n "$extents" ]] && break
    sleep 0.1
done
[[ -n "$extents" ]] || fail "the window manager gave the window no frame"
IFS=', ' read -r frame_left frame_right frame_top frame_bottom <<<"$extents"
(( frame_top > 0 )) || fail "the frame has no title bar: extents $extents"
sleep 0.5  # time for a late move to show

info=$(xwininfo -id "$window")
width=$(sed -n 's/^ *Width: *//p' <<<"$info")
height=$(sed -n 's/^ *Height: *//p' <<<"$info")
[[ "$width x $height" == "344 x 170" ]] || fail "client area is $width x $height, expected 344 x 170"

# The outer frame, title bar included, is centred on the screen: (screen - outer) / 2 in twips,
# rounded to the nearest pixel, halves away from zero.
x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
outer_left=$((x - frame_left))
outer_top=$((y - frame_top))
outer_width=$((width + frame_left + frame_right))
outer_height=$((height + frame_top + frame_bottom))
centred() {  # screen and outer size in pixels: the centred place, rounded as the program does
    python3 -c 'import math, sys
d = (int(sys.argv[1]) * 15 - int(sys.argv[2]) * 15) / 2 / 15
print(int(math.copysign(math.floor(abs(d) + 0.5), d)))' "$1" "$2"
}
want_left=$(centred "$screen_width" "$outer_width")
want_top=$(centred "$screen_height" "$outer_height")
[[ "$outer_left,$outer_top" == "$want_left,$want_top" ]] ||
    fail "the frame (${outer_width} x ${outer_height}) is at $outer_left,$outer_top, centred is $want_left,$want_top"

# What the window manager offers: no resizing or maximising, but minimising and closing.
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
    ! grep -q "_NET_WM_ACTION_$action\b" <<<"$actions" || fail "the window manager offers $action: $actions"
done
for action in MINIMIZE CLOSE; do
    grep -q "_NET_WM_ACTION_$action\b" <<<"$actions" || fail "the window manager does not offer $action: $actions"
done

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'minimum size: 344 by 170' <<<"$hints" || fail "minimum size is not 344 x 170: $hints"
grep -q 'maximum size: 344 by 170' <<<"$hints" || fail "maximum size is not 344 x 170: $hints"

# Motif hints: functions in the second field, decorations in the third; neither may offer
# maximising (function 0x10, decoration 0x40).
motif=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = //p')
IFS=', ' read -r -a fields <<<"$motif"
[[ ${#fields[@]} -ge 3 ]] || fail "the window sets no Motif hints, so a maximise button may be offered"
(( (fields[1] & 0x10) == 0 && (fields[2] & 0x40) == 0 )) || fail "the window offers maximising: $motif"

# Qt may set the icon property just after the window is mapped: wait for it a little.
has_icon=0
for _ in $(seq 50); do
    if xprop -id "$window" _NET_WM_ICON | grep -q 'Icon ('; then has_icon=1; break; fi
    sleep 0.1
done
((has_icon)) || fail "the window has no icon"

# Ask the window manager to close the window, as its close box does: it sends the program
# WM_DELETE_WINDOW.
python3 - "$window" <<'PY' || fail "could not ask the window manager to close the window"
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
event.xclient.format = 32
event.xclient.data[0] = 0  # CurrentTime
event.xclient.data[1] = 2  # from a pager or task bar, as a user's own request
substructure = (1 << 19) | (1 << 20)  # SubstructureNotifyMask | SubstructureRedirectMask
x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, substructure, ctypes.byref(event))
x11.XFlush(display)
x11.XCloseDisplay(display)
PY

for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program was still running 10 seconds after its window was closed"
status=0
wait "$pid" || status=$?
trap - EXIT
[[ $status -eq 0 ]] || fail "the program ended with status $status after its window was closed"
echo "PASS: window \"$caption\", client area $width x $height, frame centred at $outer_left,$outer_top, fixed size, no maximise, icon, closed cleanly"
