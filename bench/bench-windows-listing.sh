#!/usr/bin/env bash
# Times the Windows raravoz-index.exe under Wine on a folder of 20,000 files (80% pictures)
# against a floor program built here (bench/floor_listing.c: one FindFirstFileExW pass, a file
# of the page's size written, flushed and renamed). The two run interleaved, RUNS times each,
# and the medians are compared. Goal: raravoz-index takes at most 1.5 times the floor.
#
# Usage: bench/bench-windows-listing.sh [RARAVOZ_INDEX_EXE] [RUNS]
#   (default: build-windows/cli/raravoz-index.exe, made by scripts/test-windows; 15 runs)
# Exits 1 when the goal is missed, 2 when something is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
index=$(realpath "${1:-$root/build-windows/cli/raravoz-index.exe}")
runs=${2:-15}
count=20000

cc=x86_64-w64-mingw32-gcc
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
for tool in "$cc" "$wine" "$wineserver" python3; do
    command -v "$tool" >/dev/null || { echo "bench-windows-listing: $tool is missing" >&2; exit 2; }
done
[[ -f $index ]] || { echo "bench-windows-listing: $index is missing (run scripts/test-windows)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/raravoz-bench-windows.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT

"$cc" -O2 -Wall -municode -o "$work/floor_listing.exe" "$root/bench/floor_listing.c"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
"$wineserver" -p  # one server for every run, as a Windows session has
"$wine" cmd /c exit

folder="$WINEPREFIX/drive_c/bench/pics"
python3 - "$folder" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
pictures = count * 4 // 5
picture_ext = [".JPG", ".jpg", ".jpeg", ".gif", ".GIF", ".bmp", ".Jpeg", ".BMP"]
other_ext = [".txt", ".png", ".MOV", ".htm"]
for i in range(1, pictures + 1):
    open(os.path.join(folder, "IMG_%05d%s" % (i, picture_ext[i % len(picture_ext)])), "wb").close()
for i in range(1, count - pictures + 1):
    open(os.path.join(folder, "DOC_%05d%s" % (i, other_ext[i % len(other_ext)])), "wb").close()
PY
cp "$index" "$work/raravoz-index.exe"
"$wine" "$work/raravoz-index.exe" 'C:\bench\pics' >/dev/null  # the page, and the floor's size
bytes=$(stat -c %s "$folder/raravoz.htm")

milliseconds() {  # runs the command and prints its wall time in ms
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
index_times=() floor_times=()
for ((i = 0; i < runs; i++)); do
    index_times+=("$(milliseconds "$wine" "$work/raravoz-index.exe" 'C:\bench\pics')")
    floor_times+=("$(milliseconds "$wine" "$work/floor_listing.exe" 'C:\bench\pics' "$bytes")")
done

python3 - "$count" "$bytes" "${index_times[*]}" "${floor_times[*]}" <<'PY'
import statistics, sys
count, size = int(sys.argv[1]), int(sys.argv[2])
index = [int(t) for t in sys.argv[3].split()]
floor = [int(t) for t in sys.argv[4].split()]
mi, mf = statistics.median(index), statistics.median(floor)
ratio = mi / mf
print(f"{count} files, page of {size} bytes, {len(index)} interleaved runs each (median ms):")
print(f"  raravoz-index.exe  {mi:7.1f}   (min {min(index)}, max {max(index)})")
print(f"  floor              {mf:7.1f}   (min {min(floor)}, max {max(floor)})")
print(f"  ratio              {ratio:7.2f}   (goal: at most 1.5)")
sys.exit(0 if ratio <= 1.5 else 1)
PY
