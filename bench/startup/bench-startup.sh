#!/bin/bash
# Start-up of the desktop program against a bare Qt window of the same size: the time from
# starting the program to its window's first paint (hyperfine) and the peak resident memory
# (GNU time), both on one virtual X display. Both programs end right after their first paint:
# bench_raravoz_window is the desktop program's start-up over the same window library.
# Usage: bench-startup.sh [BUILD_DIR]   (default: build-bench, configured as a Release build)
# Goal: raravoz at most 1.2 times the bare window's time and 1.3 times its memory.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build-bench}
runs=${RUNS:-40}

if [[ "${BENCH_ON_DISPLAY:-}" != 1 ]]; then
    for tool in xvfb-run hyperfine /usr/bin/time python3; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
    done
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target bench_raravoz_window bench_bare_window >/dev/null
    BENCH_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

raravoz=$build/bench/startup/bench_raravoz_window
bare=$build/bench/startup/bench_bare_window
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
unset QT_QPA_PLATFORM
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

hyperfine --warmup 5 --runs "$runs" --style basic --export-json "$out/time.json" \
    -n bare "$bare" -n raravoz "$raravoz" -n bare-with-label "env BARE_WITH_LABEL=1 $bare"

peak() {  # the median peak resident set size in KiB over the runs
    for _ in $(seq "$runs"); do /usr/bin/time -f %M "$1" 2>&1 >/dev/null | tail -n 1; done |
        sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
peak "$bare" >"$out/bare.kib"
peak "$raravoz" >"$out/raravoz.kib"

python3 - "$out" <<'PY'
import json
import sys

out = sys.argv[1]
results = {r["command"]: r for r in json.load(open(f"{out}/time.json"))["results"]}
bare_t, rv_t = results["bare"]["median"], results["raravoz"]["median"]
label_t = results["bare-with-label"]["median"]
bare_m = int(open(f"{out}/bare.kib").read())
rv_m = int(open(f"{out}/raravoz.kib").read())
time_ratio, mem_ratio = rv_t / bare_t, rv_m / bare_m
print()
print(f"start-up time, median: bare {bare_t * 1000:.1f} ms, raravoz {rv_t * 1000:.1f} ms, "
      f"ratio {time_ratio:.2f} (goal at most 1.20) {'ok' if time_ratio <= 1.2 else 'MISSED'}")
print(f"for comparison, a bare window with one label: {label_t * 1000:.1f} ms, "
      f"raravoz {rv_t / label_t:.2f} times that")
print(f"peak memory, median:   bare {bare_m / 1024:.1f} MiB, raravoz {rv_m / 1024:.1f} MiB, "
      f"ratio {mem_ratio:.2f} (goal at most 1.30) {'ok' if mem_ratio <= 1.3 else 'MISSED'}")
PY
