#!/bin/bash
# Starts the desktop program on a virtual X display and checks its window as the X server sees
# it: the caption, the 344 x 170 client area and that the size is fixed. Then closes the window
# as a user's close box does and checks that the program ends with status 0.
# Usage: xvfb_window_test.sh PATH_TO_RARAVOZ
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ "${1:-}" != --on-display ]]; then
    binary=${1:?usage: xvfb_window_test.sh PATH_TO_RARAVOZ}
    [[ -x "$binary" ]] || fail "$binary is not an executable program"
    for tool in xvfb-run xauth xdotool xwininfo xprop python3 timeout; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (packages xvfb, xauth, x11-utils, xdotool)"
    done
    # The whole run, display included, is bounded so that a hung program cannot stall the tests.
    exec timeout --kill-after=5 60 xvfb-run -a -s "-screen 0 1024x768x24" "$0" --on-display "$binary"
fi

binary=$2
unset QT_QPA_PLATFORM
"$binary" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Raravoz 1\.3$' | head -n 1) ||
    fail "no window named \"Raravoz 1.3\" appeared within 20 seconds"
[[ -n "$window" ]] || fail "no window named \"Raravoz 1.3\" appeared"

caption=$(xdotool getwindowname "$window")
[[ "$caption" == "Raravoz 1.3" ]] || fail "caption is \"$caption\", expected \"Raravoz 1.3\""

info=$(xwininfo -id "$window")
width=$(sed -n 's/^ *Width: *//p' <<<"$info")
height=$(sed -n 's/^ *Height: *//p' <<<"$info")
[[ "$width x $height" == "344 x 170" ]] || fail "client area is $width x $height, expected 344 x 170"

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'minimum size: 344 by 170' <<<"$hints" || fail "minimum size is not 344 x 170: $hints"
grep -q 'maximum size: 344 by 170' <<<"$hints" || fail "maximum size is not 344 x 170: $hints"

# Motif hints: functions in the second field, decorations in the third; neither may offer
# maximising (function 0x10, decoration 0x40).
motif=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = //p')
IFS=', ' read -r -a fields <<<"$motif"
[[ ${#fields[@]} -ge 3 ]] || fail "the window sets no Motif hints, so a maximise button may be offered"
(( (fields[1] & 0x10) == 0 && (fields[2] & 0x40) == 0 )) || fail "the window offers maximising: $motif"

xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' || fail "the window has no icon"

# The close box sends WM_DELETE_WINDOW; with no window manager here, send it directly.
python3 - "$window" <<'PY' || fail "could not send WM_DELETE_WINDOW"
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
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.data[1] = 0  # CurrentTime
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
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
echo "PASS: window \"$caption\", client area $width x $height, fixed size, no maximise, icon, closed cleanly"
