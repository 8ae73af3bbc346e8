#!/bin/bash
# Starts the desktop program where no display can be opened and checks that it says so in one
# line on standard error and exits with status 1 instead of aborting, and that --help and
# --version answer there on standard output (help within 80 columns) with status 0.
# Usage: no_display_test.sh PATH_TO_RARAVOZ VERSION
set -uo pipefail
binary=$1 version=$2
status=0
# Wayland's client library wants a private runtime folder.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT

check() {  # check NAME EXPECTED_TEXT ENV_ARGS...
    local name=$1 expected=$2
    shift 2
    local err code
    err=$(timeout 30 env "$@" "$binary" 2>&1 >/dev/null)
    code=$?
    local lines
    lines=$(printf '%s\n' "$err" | grep -c .)
    if [[ $code -ne 1 || $lines -ne 1 || "$err" != *"$expected"* ]]; then
        echo "FAIL ($name): status $code, $lines lines on standard error, expected 1 and one" \
            "line holding \"$expected\":" >&2
        printf '%s\n' "$err" >&2
        status=1
    else
        echo "PASS ($name): $err"
    fi
}

answers() {  # answers NAME EXPECTED_FIRST_LINE ARGS...: status 0, stdout only
    local name=$1 expected=$2
    shift 2
    local out err code
    err=$(mktemp)
    out=$(timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$binary" "$@" 2>"$err")
    code=$?
    local long
    long=$(awk 'length($0) > 80' <<<"$out")
    if [[ $code -ne 0 || -s $err || "${out%%$'\n'*}" != "$expected" || -n $long ]]; then
        echo "FAIL ($name): status $code, expected 0 and a first line \"$expected\";" \
            "standard output, then standard error:" >&2
        printf '%s\n' "$out" >&2
        cat "$err" >&2
        status=1
    else
        echo "PASS ($name): ${out%%$'\n'*}"
    fi
    rm -f "$err"
}

answers "--version without a display" "raravoz $version" --version
answers "--help without a display" "Usage: raravoz [QT-OPTIONS]" --help
answers "-h among Qt's options" "Usage: raravoz [QT-OPTIONS]" -platform xcb -h

prefix="raravoz: no display could be opened"
check "no display set" "$prefix (neither DISPLAY nor WAYLAND_DISPLAY is set)" \
    -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE
check "X display that is not there" "$prefix (could not connect to display :97531)" \
    -u WAYLAND_DISPLAY DISPLAY=:97531 QT_QPA_PLATFORM=xcb
check "display name with a terminal escape" "(could not connect to display :9\\033[2J)" \
    -u WAYLAND_DISPLAY DISPLAY=$':9\e[2J' QT_QPA_PLATFORM=xcb
check "Wayland display that is not there" "$prefix (Failed to create wl_display" \
    -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=raravoz-none-97531
check "platform plugin that is not there" "$prefix (Could not find the Qt platform plugin \"nosuch\"" \
    DISPLAY=:97531 QT_QPA_PLATFORM=nosuch
exit $status
