#!/bin/bash
# Runs a command with Qt on a virtual X display (1024 x 768) under a real window manager,
# openbox, so windows get a frame and a title bar; gives the command's exit status.
# Usage: under_openbox.sh COMMAND [ARGUMENT...]
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ "${1:-}" != --on-display ]]; then
    [[ $# -ge 1 ]] || fail "usage: under_openbox.sh COMMAND [ARGUMENT...]"
    for tool in xvfb-run xauth xprop openbox timeout; do
        command -v "$tool" >/dev/null ||
            fail "$tool is not installed (packages xvfb, xauth, x11-utils, openbox)"
    done
    # The whole run, display included, is bounded so that a hung program cannot stall the tests.
    exec timeout --kill-after=5 60 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$@"
fi
shift

config=$(mktemp -d)
# A window manager of its own, with no settings of the user's.
XDG_CONFIG_HOME=$config openbox --sm-disable >"$config/openbox.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$config"' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    fail "openbox did not start: $(cat "$config/openbox.log")"

export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
