#!/usr/bin/env bash
# Start-up of the Windows desktop program under Wine against a bare Win32 window: the time from
# starting the program to the end of its window's first paint, on a virtual X display with one
# persistent wineserver (as a Windows session has its services running). Both programs end at
# their first paint through the same hook (first_paint_hook.cpp): bench_raravoz_win32_window is
# raravoz.exe's own start, bench_bare_win32_window an empty window of the main window's size.
# A third, the bare window with one line of text, shows how much is the start of the fonts alone.
# They run interleaved, RUNS times each; the medians of two figures are compared:
#   wall     starting `wine PROGRAM` to its exit right after the paint (what a user waits);
#   inside   the program's own count, from its process's creation to the end of the paint.
# Goal: raravoz at most 1.2 times the bare window, in wall time.
#
# Usage: bench/windows-startup/bench-windows-startup.sh [BUILD_DIR] [RUNS]
#   (default: build-windows-bench, configured here as a Release cross-build; 30 runs)
# Exits 1 when the goal is missed, 2 when something is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-windows-bench}
runs=${2:-30}

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

if [[ "${BENCH_ON_DISPLAY:-}" != 1 ]]; then
    for tool in "$wine" "$wineserver" xvfb-run python3 x86_64-w64-mingw32-g++-posix; do
        command -v "$tool" >/dev/null || { echo "bench-windows-startup: $tool is missing" >&2; exit 2; }
    done
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DRARAVOZ_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" --target bench_raravoz_win32_window bench_bare_win32_window >/dev/null
    BENCH_ON_DISPLAY=1 exec timeout 900 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$runs"
fi

programs=$build/bench/windows-startup
for program in bench_raravoz_win32_window bench_bare_win32_window; do
    [[ -f $programs/$program.exe ]] || { echo "bench-windows-startup: $program.exe is missing" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/raravoz-bench-startup.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
"$wineserver" -p
"$wine" cmd /c exit
cp "$programs"/bench_raravoz_win32_window.exe "$programs"/bench_bare_win32_window.exe "$work/"

# No `timeout` as each run's parent: under it every start took some 60 ms more. The whole
# bench is bounded instead.
run() {  # PROGRAM [VARIABLE=VALUE]: runs it once; prints its wall time and its own count, in ms
    local start end inside
    start=$(date +%s%N)
    inside=$(env ${2:-} "$wine" "$work/$1.exe" 2>&1 >/dev/null | sed -n 's/^first paint \([0-9.]*\) ms.*/\1/p')
    end=$(date +%s%N)
    [[ -n $inside ]] || { echo "bench-windows-startup: $1 did not report a first paint" >&2; exit 2; }
    echo "$(((end - start) / 1000)) $inside"
}
for program in bench_raravoz_win32_window bench_bare_win32_window; do
    for _ in 1 2 3; do run "$program" >/dev/null; done  # warm-up: the file cache, the fonts
done
raravoz=() bare=() label=()
for ((i = 0; i < runs; i++)); do
    raravoz+=("$(run bench_raravoz_win32_window)")
    bare+=("$(run bench_bare_win32_window)")
    label+=("$(run bench_bare_win32_window BARE_WITH_LABEL=1)")
done

python3 - "$(printf '%s\n' "${raravoz[@]}")" "$(printf '%s\n' "${bare[@]}")" \
    "$(printf '%s\n' "${label[@]}")" <<'PY'
import statistics, sys
def figures(text):
    rows = [line.split() for line in text.splitlines()]
    return [int(r[0]) / 1000 for r in rows], [float(r[1]) for r in rows]
rv_wall, rv_inside = figures(sys.argv[1])
bare_wall, bare_inside = figures(sys.argv[2])
label_wall, label_inside = figures(sys.argv[3])
print(f"{len(rv_wall)} interleaved runs each under Wine (median ms, min-max):")
for name, wall, inside in (("raravoz.exe", rv_wall, rv_inside), ("bare window", bare_wall, bare_inside),
                           ("bare + label", label_wall, label_inside)):
    print(f"  {name:12} wall {statistics.median(wall):6.1f} ({min(wall):.0f}-{max(wall):.0f})"
          f"   inside {statistics.median(inside):6.1f} ({min(inside):.0f}-{max(inside):.0f})")
wall_ratio = statistics.median(rv_wall) / statistics.median(bare_wall)
inside_ratio = statistics.median(rv_inside) / statistics.median(bare_inside)
print(f"  ratio        wall {wall_ratio:6.2f}   inside {inside_ratio:6.2f}   (goal: wall at most 1.2) "
      f"{'ok' if wall_ratio <= 1.2 else 'MISSED'}")
label_ratio = statistics.median(rv_wall) / statistics.median(label_wall)
print(f"  for comparison, raravoz.exe takes {label_ratio:.2f} times a bare window with one line of text")
sys.exit(0 if wall_ratio <= 1.2 else 1)
PY
