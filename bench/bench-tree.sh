#!/usr/bin/env bash
# Times `raravoz-index -r` against `tree -H` over the same tree of folders: 10 years of 10
# months of 10 events, 1,000 folders of 100 empty pictures each (111 folders above them). One
# run of each program covers the whole tree; hyperfine repeats it and the medians are compared.
# Goal: raravoz-index -r takes at most 0.5 times the time of tree -H.
#
# Usage: bench/bench-tree.sh [RARAVOZ_INDEX]   (default: build/cli/raravoz-index)
# Needs hyperfine, tree and python3. Exits 1 when the goal is missed, 2 when something is
# missing. The machine may be shared: the figures are medians, and vary from run to run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
index=${1:-$root/build/cli/raravoz-index}
index=$(realpath "$index")
runs=10
warmup=2

for tool in hyperfine tree python3; do
    command -v "$tool" >/dev/null || { echo "bench-tree: $tool is not installed" >&2; exit 2; }
done
[[ -x $index ]] || { echo "bench-tree: $index is not an executable (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/raravoz-bench-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
top=$work/photos

python3 - "$top" <<'EOF'
import os, sys
top = sys.argv[1]
for year in range(2015, 2025):
    for month in range(1, 11):
        for event in range(1, 11):
            folder = os.path.join(top, str(year), "%02d" % month, "event %d" % event)
            os.makedirs(folder)
            for i in range(1, 101):
                open(os.path.join(folder, "IMG_%04d.JPG" % i), "wb").close()
EOF

echo "raravoz-index: $index"
echo "machine: $(nproc) cores, $(uname -sr), temp folder on $(df -T "$work" | awk 'NR == 2 { print $2 }')"

# Every folder of pictures gets its page, linked from the one above, or a fast time means nothing.
"$index" -r "$top"
pages=$(find "$top" -name raravoz.htm | wc -l)
if [[ $pages -ne 1111 ]]; then
    echo "bench-tree: $pages pages were written, not 1111" >&2
    exit 1
fi

hyperfine --warmup "$warmup" --runs "$runs" --style basic \
    --export-json "$work/times.json" \
    -n "raravoz-index -r" "'$index' -r '$top'" \
    -n "tree -H" "tree -H . '$top' > '$work/tree.htm'"

python3 - "$work/times.json" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours = results["raravoz-index -r"]["median"]
theirs = results["tree -H"]["median"]
ratio = ours / theirs
print("median: raravoz-index -r %.1f ms, tree -H %.1f ms: %.2fx (goal at most 0.5x)"
      % (ours * 1000, theirs * 1000, ratio))
sys.exit(0 if ratio <= 0.5 else 1)
EOF
