#!/usr/bin/env bash
# Times raravoz-index against `ls -f` and `tree -H` on the same folder in one hyperfine run, at
# 10,000 and 100,000 files (80% pictures), and prints the ratios and the time per file.
# Goals at 100,000 files: raravoz-index takes at most 1.3 times the time of `ls -f` and is at
# least 5 times faster than `tree -H`; the time per file stays about the same at both sizes.
#
# Usage: bench/bench-index.sh [RARAVOZ_INDEX]   (default: build/cli/raravoz-index)
# Needs hyperfine, tree and python3. Exits 1 when a goal is missed, 2 when something is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
index=${1:-$root/build/cli/raravoz-index}
index=$(realpath "$index")
sizes=(10000 100000)
runs=20
warmup=3

for tool in hyperfine tree python3 ls; do
    command -v "$tool" >/dev/null || { echo "bench-index: $tool is not installed" >&2; exit 2; }
done
[[ -x $index ]] || { echo "bench-index: $index is not an executable (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/raravoz-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A folder of N empty files: 80% pictures IMG_00001.JPG and so on with extensions of mixed kind
# and letter case, 20% other files. Made in one process, so 100,000 files take about a second.
make_folder() {
    python3 - "$1" "$2" <<'EOF'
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
EOF
}

echo "raravoz-index: $index"
echo "machine: $(nproc) cores, $(uname -sr), temp folder on $(df -T "$work" | awk 'NR == 2 { print $2 }')"

for n in "${sizes[@]}"; do
    folder=$work/files-$n
    make_folder "$folder" "$n"

    # The page must list every picture, or a fast time means nothing.
    "$index" "$folder"
    listed=$(grep -c '<IMG SRC=' "$folder/raravoz.htm" || true)
    if [[ $listed -ne $((n * 4 / 5)) ]]; then
        echo "bench-index: the page of $n files lists $listed pictures, not $((n * 4 / 5))" >&2
        exit 1
    fi

    echo
    echo "== $n files ($listed pictures)"
    hyperfine --shell=none --warmup "$warmup" --runs "$runs" --style basic \
        --export-json "$work/times-$n.json" \
        -n raravoz-index "$index $folder" \
        -n "ls -f" "ls -f $folder" \
        -n "tree -H" "tree -H . $folder"
done

python3 - "$work" "${sizes[@]}" <<'EOF'
import json, sys
work, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
times = {}
for n in sizes:
    with open(f"{work}/times-{n}.json") as f:
        times[n] = {r["command"]: r for r in json.load(f)["results"]}

print("\n== Time per file (mean)")
print(f"{'files':>8}  {'raravoz-index':>15}  {'ls -f':>15}  {'tree -H':>15}")
for n in sizes:
    cells = [f"{times[n][c]['mean'] / n * 1e9:12.1f} ns" for c in ("raravoz-index", "ls -f", "tree -H")]
    print(f"{n:>8}  " + "  ".join(f"{c:>15}" for c in cells))

ok = True
for n in sizes:
    r, l, t = (times[n][c]["mean"] for c in ("raravoz-index", "ls -f", "tree -H"))
    print(f"\n== {n} files: raravoz-index {r * 1e3:.2f} ms, ls -f {l * 1e3:.2f} ms, tree -H {t * 1e3:.2f} ms")
    print(f"raravoz-index / ls -f   = {r / l:.2f}  (goal at most 1.3)")
    print(f"tree -H / raravoz-index = {t / r:.2f}  (goal at least 5)")
    if n == max(sizes):
        ok &= r / l <= 1.3 and t / r >= 5

small, large = min(sizes), max(sizes)
growth = (times[large]["raravoz-index"]["mean"] / large) / (times[small]["raravoz-index"]["mean"] / small)
print(f"\nraravoz-index time per file at {large} over that at {small}: {growth:.2f} (1.0 is linear)")
ok_linear = growth <= 1.5
print("goals:", "hold" if ok and ok_linear else "MISSED",
      f"(ratios at {large} files {'hold' if ok else 'missed'}, cost {'linear' if ok_linear else 'not linear'})")
sys.exit(0 if ok and ok_linear else 1)
EOF
