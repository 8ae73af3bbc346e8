#!/usr/bin/env bash
# Times `raravoz-index -r` against `tree -H` over the same tree of folders: 10 years of 10
# months of 10 events, 1,000 folders of 100 empty pictures each (111 folders above them). One
# run of each program covers the whole tree; hyperfine repeats it and the medians are compared.
# Goal: raravoz-index -r over a tree without pages (as a first run over a photo archive) takes
# at most 0.5 times the time of tree -H. A run that replaces every page is timed too: there the
# file system also frees the earlier pages.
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

python3 "$root/bench/make-photo-tree.py" "$top"

echo "raravoz-index: $index"
echo "machine: $(nproc) cores, $(uname -sr), temp folder on $(df -T "$work" | awk 'NR == 2 { print $2 }')"

# Every folder gets its page, linked from the one above, or a fast time means nothing.
"$index" -r "$top"
pages=$(find "$top" -name raravoz.htm | wc -l)
links=$(cat "$top"/*/*/raravoz.htm | grep -c '^<A HREF="event [0-9]*/raravoz.htm">' || true)
if [[ $pages -ne 1111 || $links -ne 1000 ]]; then
    echo "bench-tree: $pages pages and $links links to events, not 1111 and 1000" >&2
    exit 1
fi

hyperfine --runs "$runs" --style basic --export-json "$work/first.json" \
    --prepare "find '$top' -name raravoz.htm -delete" \
    -n "raravoz-index -r" "'$index' -r '$top'" \
    -n "tree -H" "tree -H . '$top' > '$work/tree.htm'"
hyperfine --warmup "$warmup" --runs "$runs" --style basic --export-json "$work/again.json" \
    -n "raravoz-index -r, replacing every page" "'$index' -r '$top'"

python3 - "$work/first.json" "$work/again.json" <<'EOF'
import json, sys
first = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
again = json.load(open(sys.argv[2]))["results"][0]["median"]
ours, theirs = first["raravoz-index -r"], first["tree -H"]
print("medians: raravoz-index -r %.1f ms, tree -H %.1f ms: %.2fx (goal at most 0.5x)"
      % (ours * 1000, theirs * 1000, ours / theirs))
print("         raravoz-index -r replacing every page %.1f ms: %.2fx" % (again * 1000, again / theirs))
sys.exit(0 if ours / theirs <= 0.5 else 1)
EOF
