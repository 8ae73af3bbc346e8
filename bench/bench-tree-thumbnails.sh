#!/usr/bin/env bash
# Times a first `raravoz-index -r -t` over a tree of 3,000 folders of one 800x600 photo each
# against vipsthumbnail -s 160 on every core over the same files (the files split evenly over
# one process a core; it writes no page and syncs nothing). Rounds of both, interleaved, every
# thumbnail removed before each cold run; each run is set against vipsthumbnail's of the same
# round, and the median of those ratios is the figure, with their range. Goal: at most 1.0 times
# vipsthumbnail's time. With a second binary (an older build, say) it is timed in the same
# rounds. Where strace is installed, the syncs of one run of each binary are counted too:
# a sync for each file and folder shows as about four a folder.
#
# Usage: bench/bench-tree-thumbnails.sh [RARAVOZ_INDEX [OTHER_RARAVOZ_INDEX]]
#   (default: build/cli/raravoz-index)   RARAVOZ_BENCH_ROUNDS  rounds (default 5)
# Needs ImageMagick, vipsthumbnail, python3, GNU time. Exits 1 when the goal is missed, 2 when
# something is missing. The machine may be shared: the figures are medians, and vary.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
index=$(realpath "${1:-$root/build/cli/raravoz-index}")
other=${2:+$(realpath "$2")}
rounds=${RARAVOZ_BENCH_ROUNDS:-5}
cores=$(nproc)
folders=3000

for tool in convert vipsthumbnail python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench-tree-thumbnails: $tool is not installed" >&2; exit 2; }
done
for binary in "$index" ${other:+"$other"}; do
    [[ -x $binary ]] || { echo "bench-tree-thumbnails: $binary is not an executable" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/raravoz-bench-tree-thumbs.XXXXXX")
trap 'rm -rf "$work"' EXIT
top=$work/photos
convert -size 800x600 plasma:fractal -quality 90 "$work/photo.jpg"
python3 - "$top" "$work/photo.jpg" "$folders" <<'EOF'
import os, shutil, sys
top, photo, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(count):
    folder = os.path.join(top, "%02d" % (i // 100), "event %04d" % i)
    os.makedirs(folder)
    shutil.copy(photo, os.path.join(folder, "IMG_0001.JPG"))
EOF

echo "raravoz-index: $index${other:+, other: $other}"
echo "machine: $cores cores, $(uname -sr), temp folder on $(df -T "$work" | awk 'NR == 2 { print $2 }')"

clean() {
    find "$top" -name raravoz-thumbs -prune -exec rm -rf {} +
    find "$top" \( -name raravoz.htm -o -name '*_thumb.jpg' \) -delete
    sync
}
per=$(((folders + cores - 1) / cores))
# A command line of its own, as GNU time runs no shell function.
vips="find '$top' -name '*.JPG' -print0 | xargs -0 -n $per -P $cores vipsthumbnail -s 160 -o '%s_thumb.jpg'"
# Seconds of one run of the command, after a clean.
timed() {
    clean
    /usr/bin/time -f %e -o "$work/time" "$@" >/dev/null
    cat "$work/time"
}

# Every folder gets its page and thumbnails, or a fast time means nothing.
clean
"$index" -r -t "$top" >/dev/null
made=$(find "$top" -path '*/raravoz-thumbs/IMG_0001.JPG.jpg' | wc -l)
pages=$(find "$top" -name raravoz.htm | wc -l)
if [[ $made -ne $folders || $pages -ne $((folders + 31)) ]]; then
    echo "bench-tree-thumbnails: $made thumbnails and $pages pages, not $folders and $((folders + 31))" >&2
    exit 1
fi

if command -v strace >/dev/null; then
    for binary in "$index" ${other:+"$other"}; do
        clean
        strace -f -qq -c -e trace=fsync,fdatasync,syncfs -o "$work/syncs" "$binary" -r -t "$top" >/dev/null
        syncs=$(awk '$NF ~ /^(fsync|fdatasync|syncfs)$/ { n += $(NF - 1) } END { print n + 0 }' \
            "$work/syncs")
        echo "syncs of one run of $binary: $syncs ($(python3 -c "print(f'{$syncs / $folders:.2f}')") a folder)"
    done
fi

: >"$work/index.times"
: >"$work/vips.times"
: >"$work/other.times"
for ((round = 0; round < rounds; ++round)); do
    timed "$index" -r -t "$top" >>"$work/index.times"
    timed sh -c "$vips" >>"$work/vips.times"
    [[ -z $other ]] || timed "$other" -r -t "$top" >>"$work/other.times"
done

python3 - "$work" "$other" <<'EOF'
import statistics, sys
work, other = sys.argv[1], sys.argv[2]
def times(name):
    return [float(t) for t in open(f"{work}/{name}.times").read().split()]
def ratios(name):
    # Each run against vipsthumbnail's run of the same round, next to it in time.
    return [t / v for t, v in zip(times(name), times("vips"))]
def spread(rs):
    return f"{statistics.median(rs):.2f}x (rounds {min(rs):.2f}x-{max(rs):.2f}x)"
index, vips = statistics.median(times("index")), statistics.median(times("vips"))
print(f"raravoz-index -r -t:            {index:6.2f} s (median)")
print(f"vipsthumbnail on every core:    {vips:6.2f} s (median)")
if other:
    o = statistics.median(times("other"))
    print(f"other raravoz-index -r -t:      {o:6.2f} s (median), {spread(ratios('other'))}")
ratio = statistics.median(ratios("index"))
print(f"ratio: {spread(ratios('index'))} vipsthumbnail, median of the rounds (goal: at most 1.0x)")
sys.exit(0 if ratio <= 1.0 else 1)
EOF
