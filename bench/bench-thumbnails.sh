#!/usr/bin/env bash
# Benchmarks raravoz-index -t on a folder of 480 photos of 4000x3000 (drawn once with ImageMagick
# and kept in a cache folder):
#   cold   pages with new thumbnails against vipsthumbnail -s 160 on every core (one process per
#          picture, as xargs -n 1 -P runs it, and the pictures split evenly over one process a
#          core), and against djpeg -scale 1/8 on every core, the decoding floor; one hyperfine
#          run. Goals: at most 0.7 times vipsthumbnail's time, at most 1.2 times djpeg's.
#   warm   a second run with nothing changed against the plain page, in rounds of both. Goal: at
#          most 1.3 times.
#   dense  cold thumbnails with their versions of twice the size for dense screens against
#          without them (bench_thumbnail_folder, beside raravoz-index in the build), medians of
#          hyperfine runs. Goal: at most 1.15 times.
#   memory peak resident memory of the cold run for several --jobs.
#   browser a page of 2,000 such photos with -t --lazy, and the plain page, through a local HTTP
#          server in headless Chromium: bytes fetched and time to the load event. Goal: at most
#          1% of the plain page's bytes.
# The machine's other load makes the times noisy: compare figures of one run only.
#
# Usage: bench/bench-thumbnails.sh [RARAVOZ_INDEX]   (default: build/cli/raravoz-index)
#   RARAVOZ_BENCH_CACHE  where the photos are kept (default ~/.cache/raravoz-bench)
#   RARAVOZ_BENCH_SKIP   words of parts to leave out: cold warm dense memory browser
# Needs hyperfine, ImageMagick, vipsthumbnail, djpeg, python3, GNU time; the browser part also
# node, chromium and tests/browser's playwright-core. Exits 1 when a goal is missed, 2 when
# something is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
index=$(realpath "${1:-$root/build/cli/raravoz-index}")
cache=${RARAVOZ_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/raravoz-bench}
skip=" ${RARAVOZ_BENCH_SKIP:-} "
cores=$(nproc)
count=480

for tool in hyperfine convert vipsthumbnail djpeg python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench-thumbnails: $tool is not installed" >&2; exit 2; }
done
[[ -x $index ]] || { echo "bench-thumbnails: $index is not an executable (build it first)" >&2; exit 2; }

# The photos: one plasma picture, then copies each shifted and tinted a little, so that no two
# files are alike; about 3 MB each, as camera JPEGs are.
photos=$cache/photos-$count
if [[ ! -f $photos/.complete ]]; then
    echo "Drawing $count photos of 4000x3000 into $photos (once; about a minute)..."
    rm -rf "$photos"
    mkdir -p "$photos"
    convert -size 4000x3000 -seed 7 plasma:fractal -quality 90 "$photos/.base.jpg"
    seq 1 "$count" | xargs -P "$(( (cores + 1) / 2 ))" -I{} sh -c '
        n={}; convert "$1/.base.jpg" -roll +$((n * 37 % 4000))+$((n * 53 % 3000)) \
            -modulate 100,$((90 + n % 20)) -quality 90 "$1/$(printf IMG_%04d.jpg "$n")"' sh "$photos"
    rm "$photos/.base.jpg"
    touch "$photos/.complete"
fi

work=$(mktemp -d "$cache/work.XXXXXX")
server=
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Folders of hard links to the photos: the benchmark writes into them, never into the cache.
link_folder() {  # FOLDER N
    mkdir -p "$1"
    python3 - "$photos" "$1" "$2" <<'PY'
import os, sys
photos, folder, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = sorted(f for f in os.listdir(photos) if f.endswith(".jpg"))
for i in range(n):
    os.link(os.path.join(photos, names[i % len(names)]), os.path.join(folder, "IMG_%05d.jpg" % (i + 1)))
PY
}

folder=$work/photos
out=$work/vipsthumbnail
link_folder "$folder" "$count"
per=$(( (count + cores - 1) / cores ))
echo "raravoz-index: $index"
echo "machine: $cores cores, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "folder: $count photos of 4000x3000, $(du -sh --apparent-size "$photos" | cut -f1)"
cat "$folder"/*.jpg >/dev/null  # in the page cache for every command alike

ok=true
if [[ $skip != *" cold "* ]]; then
    echo
    echo "== Cold: thumbnails of 160 px for $count photos"
    list="find $folder -maxdepth 1 -name '*.jpg' -print0"
    hyperfine --warmup 1 --runs 5 --style basic --export-json "$work/cold.json" \
        --prepare "rm -rf $folder/raravoz-thumbs $folder/raravoz.htm $out && mkdir $out" \
        -n "raravoz-index -t" "$index -t $folder" \
        -n "vipsthumbnail, one per picture" \
            "$list | xargs -0 -n 1 -P $cores vipsthumbnail -s 160 -o $out/%s.jpg" \
        -n "vipsthumbnail, one per core" \
            "$list | xargs -0 -n $per -P $cores vipsthumbnail -s 160 -o $out/%s.jpg" \
        -n "djpeg -scale 1/8" \
            "$list | xargs -0 -n $per -P $cores sh -c 'for f; do djpeg -scale 1/8 \"\$f\" >/dev/null; done' sh"
    python3 - "$work/cold.json" "$count" <<'PY' || ok=false
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
n = int(sys.argv[2])
ours = runs["raravoz-index -t"]["mean"]
one = runs["vipsthumbnail, one per picture"]["mean"]
split = runs["vipsthumbnail, one per core"]["mean"]
floor = runs["djpeg -scale 1/8"]["mean"]
fastest = lambda name: min(runs[name]["times"])
cpu = lambda name: (runs[name]["user"] + runs[name]["system"]) / n * 1e3
print(f"raravoz-index -t / vipsthumbnail one per picture = {ours / one:.2f}  (goal at most 0.7); "
      f"fastest runs {fastest('raravoz-index -t') / fastest('vipsthumbnail, one per picture'):.2f}")
print(f"raravoz-index -t / vipsthumbnail one per core    = {ours / split:.2f}; "
      f"fastest runs {fastest('raravoz-index -t') / fastest('vipsthumbnail, one per core'):.2f}")
print(f"time per picture (wall, all cores): raravoz-index {ours / n * 1e3:.2f} ms, "
      f"djpeg -scale 1/8 {floor / n * 1e3:.2f} ms ({ours / floor:.2f} times the decoding floor; "
      f"goal at most 1.2)")
# Processor time is far less disturbed by the machine's other load than wall time.
print("processor time per picture: " + ", ".join(f"{name} {cpu(name):.1f} ms" for name in runs))
sys.exit(0 if ours / one <= 0.7 and ours / floor <= 1.2 else 1)
PY
fi

if [[ $skip != *" warm "* ]]; then
    echo
    echo "== Warm: nothing changed, against the plain page"
    "$index" -t "$folder"
    # The first run with nothing changed reads the thumbnail folder once more and marks it as
    # seen (once its last change is a moment old); the runs timed are the ones after it.
    sleep 0.2
    "$index" -t "$folder" >/dev/null
    # Rounds of both, the median of their ratios: the machine's speed drifts over seconds
    # (write-back, other load), which would favour whichever of the two ran second.
    for round in 1 2 3 4 5; do
        hyperfine -N --warmup 3 --runs 15 --style none --export-json "$work/warm-$round.json" \
            -n "raravoz-index -t (warm)" "$index -t $folder" \
            -n "raravoz-index (plain page)" "$index $folder" >/dev/null
    done
    python3 - "$work"/warm-*.json <<'PY' || ok=false
import json, statistics, sys
rounds = [{r["command"]: r["median"] for r in json.load(open(f))["results"]} for f in sys.argv[1:]]
warm = [r["raravoz-index -t (warm)"] for r in rounds]
plain = [r["raravoz-index (plain page)"] for r in rounds]
ratio = statistics.median(w / p for w, p in zip(warm, plain))
print("medians of the rounds: warm " + ", ".join(f"{w * 1e3:.1f}" for w in warm) + " ms; plain " +
      ", ".join(f"{p * 1e3:.1f}" for p in plain) + " ms")
print(f"warm run / plain page = {ratio:.2f}  (median of the rounds' ratios; goal at most 1.3)")
sys.exit(0 if ratio <= 1.3 else 1)
PY
fi

if [[ $skip != *" dense "* ]]; then
    echo
    echo "== Dense screens: cold thumbnails with their 2x versions against without them"
    runner=$(dirname "$index")/../bench/bench_thumbnail_folder
    if [[ ! -x $runner ]]; then
        echo "bench-thumbnails: $runner is not built" >&2
        exit 2
    fi
    hyperfine -N --warmup 1 --runs 9 --style basic --export-json "$work/dense.json" \
        --prepare "rm -rf $folder/raravoz-thumbs" \
        -n "with 2x versions" "$runner --dense $folder" \
        -n "without" "$runner --no-dense $folder"
    python3 - "$work/dense.json" <<'PY' || ok=false
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ratio = runs["with 2x versions"]["median"] / runs["without"]["median"]
print(f"with 2x versions / without = {ratio:.2f} (medians; goal at most 1.15); "
      f"processor time {(runs['with 2x versions']['user'] + runs['with 2x versions']['system']) / (runs['without']['user'] + runs['without']['system']):.2f}")
sys.exit(0 if ratio <= 1.15 else 1)
PY
fi

if [[ $skip != *" memory "* ]]; then
    echo
    echo "== Peak memory of the cold run"
    printf '%8s %12s %10s\n' jobs "peak RSS" time
    for jobs in 1 2 4 8 "$cores"; do
        rm -rf "$folder/raravoz-thumbs"
        /usr/bin/time -f '%M %e' -o "$work/time.txt" "$index" -t -j "$jobs" "$folder"
        read -r kb seconds <"$work/time.txt"
        printf '%8s %9d MB %9ss\n' "$jobs" $((kb / 1024)) "$seconds"
    done
fi

if [[ $skip != *" browser "* ]]; then
    echo
    echo "== In the browser: 2,000 photos"
    if ! command -v node >/dev/null || ! command -v chromium >/dev/null ||
        [[ ! -d $root/tests/browser/node_modules/playwright-core ]]; then
        echo "bench-thumbnails: node, chromium or playwright-core (npm ci in tests/browser) is missing" >&2
        exit 2
    fi
    link_folder "$work/plain" 2000
    link_folder "$work/thumbs" 2000
    "$index" "$work/plain"
    /usr/bin/time -f 'thumbnails of 2,000 photos made in %e s, peak %M KB' "$index" -t --lazy "$work/thumbs"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 -m http.server --bind 127.0.0.1 --directory "$work" "$port" >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 50); do
        python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
        sleep 0.1
    done
    node "$root/bench/thumbnails-browser.mjs" "http://127.0.0.1:$port/thumbs/raravoz.htm" \
        "http://127.0.0.1:$port/plain/raravoz.htm" | tee "$work/browser.json"
    python3 - "$work/browser.json" <<'PY' || ok=false
import json, sys
thumbs, plain = [json.loads(line) for line in open(sys.argv[1])]
share = thumbs["bytes"] / plain["bytes"]
print(f"-t --lazy: {thumbs['bytes'] / 1e6:.1f} MB in {thumbs['loadMs'] / 1e3:.2f} s to the load event; "
      f"plain page: {plain['bytes'] / 1e6:.1f} MB in {plain['loadMs'] / 1e3:.2f} s")
print(f"bytes fetched: {share * 100:.2f}% of the plain page's  (goal at most 1%)")
sys.exit(0 if share <= 0.01 and thumbs["failed"] == 0 else 1)
PY
fi

echo
echo "goals: $($ok && echo hold || echo MISSED) (timings are noisy on a shared machine)"
$ok
