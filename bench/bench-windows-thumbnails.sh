#!/usr/bin/env bash
# Times the thumbnails of the Windows raravoz-index.exe under Wine against the Linux build's on
# 100 photos of 12 MP (4000x3000 JPEG), cold (no thumbnail folder yet), at -j 1 and at every
# core: the two run interleaved, RUNS times each, each pair's time and peak memory compared, and
# the medians of those ratios checked. Goals: the Windows build takes at most 1.15 times the
# Linux build's time and at most 1.5 times its peak memory.
#
# Usage: bench/bench-windows-thumbnails.sh [RARAVOZ_INDEX_EXE] [RARAVOZ_INDEX] [RUNS] [JOBS]
#   (default: build-windows/cli/raravoz-index.exe, build/cli/raravoz-index; 5 runs; every core)
# Exits 1 when a goal is missed, 2 when something is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$(realpath "${1:-$root/build-windows/cli/raravoz-index.exe}")
linux=$(realpath "${2:-$root/build/cli/raravoz-index}")
runs=${3:-5}
cores=${4:-$(nproc)}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
strip_windows=x86_64-w64-mingw32-strip
for tool in "$wine" "$wineserver" convert /usr/bin/time strip "$strip_windows"; do
    command -v "$tool" >/dev/null || { echo "bench-windows-thumbnails: $tool is missing" >&2; exit 2; }
done
for program in "$exe" "$linux"; do
    [[ -f $program ]] || { echo "bench-windows-thumbnails: $program is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/raravoz-bench-windows-thumbnails.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
# Both programs stripped, as their packages install them: Wine holds much of a PE image's debug
# sections in memory (10 to 40 MB, varying from one build to the next).
"$strip_windows" -o "$work/raravoz-index.exe" "$exe"
strip -o "$work/raravoz-index" "$linux"
exe=$work/raravoz-index.exe
linux=$work/raravoz-index
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
"$wineserver" -p  # one server for every run, as a Windows session has
"$wine" cmd /c exit

# One photo-like picture (smooth areas and fine detail), copied under 100 names for each build.
convert -size 1000x750 plasma:fractal -blur 0x1 -resize 4000x3000! \
    \( -size 4000x3000 xc:gray50 +noise Gaussian -colorspace Gray \) -compose overlay \
    -composite -quality 92 "$work/photo.jpg"
for build in windows linux; do
    mkdir -p "$work/$build"
    for i in $(seq -w 1 100); do cp "$work/photo.jpg" "$work/$build/IMG_$i.jpg"; done
done

# One run: prints "milliseconds kilobytes" of the program's wall time and peak resident memory.
measure() {
    local folder=$1
    shift
    rm -rf "$folder/raravoz-thumbs" "$folder/raravoz.htm"
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/memory" "$@" >/dev/null 2>"$work/err" ||
        { echo "bench-windows-thumbnails: $* failed: $(cat "$work/err")" >&2; exit 2; }
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(tail -n 1 "$work/memory")"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Column N of a file of figures, one line a pair of runs.
column() { cut -d' ' -f"$1" "$2"; }

# The figures of each pair of runs (one of each build, one after the other) compared: the
# machine's load changes between pairs more than within one, so the goals are checked on the
# median of the pairs' ratios, and their spread is shown.
missed=0
for jobs in 1 "$cores"; do
    : >"$work/pairs.txt"
    for round in $(seq "$runs"); do
        # Which build runs first alternates, so neither always follows the other.
        if ((round % 2)); then
            w=$(measure "$work/windows" "$wine" "$exe" -t -j "$jobs" "Z:$work/windows")
            l=$(measure "$work/linux" "$linux" -t -j "$jobs" "$work/linux")
        else
            l=$(measure "$work/linux" "$linux" -t -j "$jobs" "$work/linux")
            w=$(measure "$work/windows" "$wine" "$exe" -t -j "$jobs" "Z:$work/windows")
        fi
        echo "$w $l" >>"$work/pairs.txt"
    done
    wt=$(column 1 "$work/pairs.txt" | median)
    wm=$(column 2 "$work/pairs.txt" | median)
    lt=$(column 3 "$work/pairs.txt" | median)
    lm=$(column 4 "$work/pairs.txt" | median)
    awk '{ printf "%.4f %.4f\n", $1 / $3, $2 / $4 }' "$work/pairs.txt" >"$work/ratios.txt"
    tr=$(column 1 "$work/ratios.txt" | median)
    mr=$(column 2 "$work/ratios.txt" | median)
    tlo=$(column 1 "$work/ratios.txt" | sort -g | head -n 1)
    thi=$(column 1 "$work/ratios.txt" | sort -g | tail -n 1)
    awk -v j="$jobs" -v wt="$wt" -v lt="$lt" -v wm="$wm" -v lm="$lm" -v tr="$tr" -v mr="$mr" \
        -v tlo="$tlo" -v thi="$thi" -v n="$runs" 'BEGIN {
        printf "-j %s: Windows %d ms, %d MB; Linux %d ms, %d MB; time %.2fx (pairs %.2f-%.2f of %d; goal 1.15x), memory %.2fx (goal 1.5x)\n",
            j, wt, wm / 1024, lt, lm / 1024, tr, tlo, thi, n, mr
        exit !(tr <= 1.15 && mr <= 1.5) }' || missed=1
done
exit "$missed"
