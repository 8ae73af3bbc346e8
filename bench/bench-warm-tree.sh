#!/usr/bin/env bash
# Times a warm `raravoz-index -r` (every page already in place and current) against
# `find TREE -type f` over the same tree: 10 years of 10 months of 10 events, 1,000 folders of
# 100 empty pictures each (111 folders above them). The two are run in turn, RUNS times each,
# after a warm-up of each, and the medians are compared. Goal: at most 1.3x find. A warm run
# writes nothing: every page is left as it is, so what it costs is listing, ordering and
# comparing.
#
# Usage: bench/bench-warm-tree.sh [RARAVOZ_INDEX] [RUNS]   (default: build/cli/raravoz-index, 21)
# Needs python3. Exits 1 when the goal is missed or a page was written, 2 when something is
# missing. The machine may be shared: the figures are medians, and vary from run to run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
index=${1:-$root/build/cli/raravoz-index}
runs=${2:-21}
command -v python3 >/dev/null || { echo "bench-warm-tree: python3 is not installed" >&2; exit 2; }
[[ -x $index ]] || { echo "bench-warm-tree: $index is not an executable (build it first)" >&2; exit 2; }
index=$(realpath "$index")

work=$(mktemp -d "${TMPDIR:-/tmp}/raravoz-bench-warm.XXXXXX")
trap 'rm -rf "$work"' EXIT
top=$work/photos

echo "raravoz-index: $index"
echo "machine: $(nproc) cores, $(uname -sr), temp folder on $(df -T "$work" | awk 'NR == 2 { print $2 }')"

python3 "$root/bench/make-photo-tree.py" "$top"
python3 - "$top" "$index" "$runs" <<'PYTHON'
import os, statistics, subprocess, sys, time
top, index, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
subprocess.run([index, "-r", top], check=True)

def pages():
    found = {}
    for folder, _, files in os.walk(top):
        if "raravoz.htm" in files:
            status = os.lstat(os.path.join(folder, "raravoz.htm"))
            found[folder] = (status.st_ino, status.st_mtime_ns)
    return found

before = pages()
if len(before) != 1111:
    sys.exit("bench-warm-tree: %d pages, not 1111" % len(before))
commands = {
    "raravoz-index -r": [index, "-r", top],
    "find -type f": ["find", top, "-type", "f"],
}
times = {name: [] for name in commands}
for round in range(runs + 1):  # the first round warms up
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        if round > 0:
            times[name].append(time.perf_counter() - start)
if pages() != before:
    sys.exit("bench-warm-tree: a warm run wrote a page")
ours = statistics.median(times["raravoz-index -r"])
theirs = statistics.median(times["find -type f"])
# Each round's own ratio: the two of a round ran side by side, under the same load.
ratios = sorted(a / b for a, b in zip(times["raravoz-index -r"], times["find -type f"]))
quartile = len(ratios) // 4
print("medians of %d interleaved runs: raravoz-index -r %.1f ms, find -type f %.1f ms: %.2fx"
      " (goal at most 1.3x)" % (runs, ours * 1000, theirs * 1000, ours / theirs))
print("each round's ratio: median %.2fx, middle half %.2f-%.2fx, all %.2f-%.2fx"
      % (statistics.median(ratios), ratios[quartile], ratios[-1 - quartile], ratios[0],
         ratios[-1]))
sys.exit(0 if ours / theirs <= 1.3 else 1)
PYTHON
