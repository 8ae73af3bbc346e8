#!/usr/bin/env bash
# The cost of the photo page's options:
# - the larger view: Chromium's load of a page of 10,000 pictures (-s 100x100 --lazy) with and
#   without --viewer, the two loaded in turn, medians (goal: at most 1.1x);
# - captions: raravoz-index -t on 480 photos with EXIF dates and descriptions, warm (thumbnails
#   made and the files cached), with and without --captions, in turn, medians and the ratio of
#   each round's pair: their median and range (goal: at most 1.2x).
# Usage: bench/bench-viewer.sh [BUILD_DIR] [ROUNDS] [viewer|captions]
# A third argument runs that part alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-9}
part=${3:-}
index=$(realpath "$build")/cli/raravoz-index
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

if [[ $part != captions ]]; then
# A page of 10,000 pictures, the same one-pixel GIF under every name.
mkdir "$work/many"
printf 'R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==' | base64 -d >"$work/one.gif"
for i in $(seq -w 1 10000); do ln "$work/one.gif" "$work/many/p$i.gif"; done
"$index" -s 100x100 --lazy -c 8 "$work/many"
mv "$work/many/raravoz.htm" "$work/many/without.htm"
"$index" -s 100x100 --lazy -c 8 --viewer "$work/many"
mv "$work/many/raravoz.htm" "$work/many/with.htm"
echo "Chromium load of 10,000 pictures, without and with --viewer:"
node bench/viewer-browser.mjs "$rounds" "file://$work/many/without.htm" "file://$work/many/with.htm"
fi
[[ $part != viewer ]] || exit 0

# 480 photos of 1600x1200 with a date taken and a description.
mkdir "$work/photos"
convert -size 1600x1200 plasma:fractal -quality 85 "$work/photo.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2024:07:01 12:30:45' \
    -ImageDescription='On the beach at noon' -XMP-dc:Description='On the beach' "$work/photo.jpg"
for i in $(seq -w 1 480); do cp "$work/photo.jpg" "$work/photos/p$i.jpg"; done
"$index" -t "$work/photos"  # the thumbnails made once: the runs below are warm
"$index" -t --captions "$work/photos"
run() {  # microseconds of one run
    local start end
    start=$(date +%s%N)
    "$index" "$@" "$work/photos"
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
without=() with=() ratios=()
for round in $(seq "$rounds"); do
    if ((round % 2)); then  # each first in every other round
        a=$(run -t)
        b=$(run -t --captions)
    else
        b=$(run -t --captions)
        a=$(run -t)
    fi
    without+=("$a") with+=("$b")
    ratios+=("$(awk -v a="$b" -v b="$a" 'BEGIN { printf "%.3f", a / b }')")
done
m0=$(median "${without[@]}") m1=$(median "${with[@]}")
sorted=$(printf '%s\n' "${ratios[@]}" | sort -g)
echo "raravoz-index -t on 480 photos, warm, microseconds: without --captions $m0, with $m1;" \
    "ratio of each round: median $(median "${ratios[@]}"), range $(head -n1 <<<"$sorted")-$(tail -n1 <<<"$sorted")"
