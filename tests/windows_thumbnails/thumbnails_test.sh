#!/usr/bin/env bash
# raravoz-index.exe's thumbnails under Wine, one case a call:
#   formats  the table of formats of make_pictures.sh: each thumbnail's size, orientation and
#            alpha, and the page's table equal to the one the Linux build writes for the same
#            pictures (expected_formats.txt, with the rule that a 32-bit BMP with an alpha
#            mask keeps it; the run-length coded BMP, which the Linux build cannot read, is
#            left out of it), then a second run that rewrites nothing
#   trust    content of another format under a picture's name, a GIF whose header claims
#            16384x16384 and a WebP picture: each a plain cell and a message naming it; a 32-bit
#            BMP of a 40-byte header, whose fourth bytes are no alpha, gets an opaque thumbnail
#   cut      a JPEG cut at 60 %: a thumbnail of what decodes, one message, exit 1; completed,
#            it is made again without a word
#   runs     two runs at once on one folder: the second waits for the first's lock, then has
#            nothing to do
# Usage: thumbnails_test.sh CASE INDEX_EXE WINE WINEPREFIX WORK_DIR
set -euo pipefail

case=$1 index=$2 wine=$3
export WINEPREFIX=$4 WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
here=$(cd "$(dirname "$0")" && pwd)
work=$5/windows-thumbnails-$case
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "windows thumbnails ($case): FAIL: $*" >&2
    exit 1
}
run() {  # FOLDER [OPTIONS...]: raravoz-index.exe -t --lazy on FOLDER, its messages in $work/err
    local folder=$1
    shift
    "$wine" "$index" -t --lazy -p '*' "$@" "Z:$folder" 2>"$work/err"
}
cells() { grep -o '<TD>.*</TD>' "$1/raravoz.htm"; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info:; }

case $case in
formats)
    pics=$work/pics
    mkdir "$pics"
    bash "$here/make_pictures.sh" "$pics"
    run "$pics" || fail "the run failed: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "messages: $(cat "$work/err")"
    cells "$pics" | grep -v 'rle\.bmp' >"$work/table.txt"
    diff -u "$here/expected_formats.txt" "$work/table.txt" ||
        fail "the page's table is not the Linux build's"
    thumbs=$pics/raravoz-thumbs
    # Each thumbnail's size, its alpha, and a pixel that shows the way it is turned or drawn.
    while read -r file size alpha at colour; do
        [[ -f $thumbs/$file ]] || fail "no thumbnail $file"
        got=$(identify -format '%wx%h %A' "$thumbs/$file")
        [[ $got == "$size $alpha" ]] || fail "$file is $got, not $size $alpha"
        if [[ $at != - ]]; then
            got=$(pixel "$thumbs/$file" "$at")
            [[ $got == "$colour" ]] || fail "$file at $at is $got, not $colour"
        fi
    done <<'TABLE'
baseline.jpg.jpg 160x120 False 10,60 srgb(254,0,0)
baseline.jpg@2x.jpg 320x240 False 310,120 srgb(0,0,254)
progressive.jpg.jpg 120x160 False 110,80 srgb(0,0,254)
grey.jpg.jpg 160x120 False - -
cmyk.jpg.jpg 120x160 False - -
orient3.jpg.jpg 160x80 False 10,40 srgb(0,0,254)
orient6.jpg.jpg 80x160 False 40,10 srgb(254,0,0)
orient6.jpg@2x.jpg 160x320 False 80,310 srgb(0,0,254)
orient8.jpg.jpg 80x160 False 40,10 srgb(0,0,254)
deep.png.jpg 96x160 False - -
interlaced.png.jpg 160x96 False - -
clear.png.png 160x160 True 2,2 srgba(0,0,0,0)
anim.gif.jpg 100x80 False 30,40 srgb(0,128,1)
rgb.bmp.jpg 160x120 False - -
alpha.bmp.png 120x90 True 60,45 srgba(255,0,0,0.498039)
rle.bmp.jpg 160x107 False - -
photo.tif.jpg 160x107 False - -
TABLE
    [[ $(identify -format '%[channels]' "$thumbs/grey.jpg.jpg") == gray ]] ||
        fail "the grey JPEG's thumbnail is not grey"
    # The screen around the GIF's first frame is black, as libvips draws it.
    [[ $(pixel "$thumbs/anim.gif.jpg" 2,2) == "srgb(0,0,0)" ]] ||
        fail "anim.gif's screen around its first frame is $(pixel "$thumbs/anim.gif.jpg" 2,2)"
    # A second run finds every thumbnail current by the record: nothing is written again.
    before=$(stat -c '%i %Y %n' "$thumbs"/* | sort)
    run "$pics" || fail "the second run failed: $(cat "$work/err")"
    [[ $(stat -c '%i %Y %n' "$thumbs"/* | sort) == "$before" ]] ||
        fail "the second run rewrote thumbnails"
    ;;
trust)
    pics=$work/pics
    mkdir "$pics"
    convert -size 400x300 xc:red "$pics/good.jpg"
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>' >"$pics/svg.jpg"
    { printf 'DDS \x7c\0\0\0'; head -c 120 /dev/zero; } >"$pics/dds.png"
    { printf '\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0'; head -c 40 /dev/zero; } >"$pics/ico.gif"
    # 35 bytes: a screen and a frame of 16384x16384, a few bytes of data.
    printf 'GIF89a\0\x40\0\x40\0\0\0\x21\xfe\x02ab\0\x2c\0\0\0\0\0\x40\0\x40\0\x02\x02\x4c\x01\0\x3b' \
        >"$pics/bomb.gif"
    [[ $(stat -c %s "$pics/bomb.gif") == 35 ]] || fail "the bomb is not 35 bytes"
    convert -size 20x20 xc:blue "$pics/picture.webp"
    convert -size 200x150 xc:'rgba(255,0,0,0.3)' -define bmp3:alpha=true bmp3:"$pics/reserved.bmp"
    status=0
    run "$pics" || status=$?
    [[ $status == 1 ]] || fail "the run exited $status, not 1: $(cat "$work/err")"
    while IFS='|' read -r name reason; do
        grep -F "$name" "$work/err" | grep -qF "$reason" ||
            fail "no message that $name $reason: $(cat "$work/err")"
        cells "$pics" | grep -qF "<IMG SRC=\"$name\"" || fail "$name has no plain cell"
        [[ ! -e $pics/raravoz-thumbs/$name.jpg && ! -e $pics/raravoz-thumbs/$name.png ]] ||
            fail "$name got a thumbnail"
    done <<'TABLE'
svg.jpg|it holds an SVG or other XML document, not a picture in a format that can be read
dds.png|it is not a picture in a format that can be read
ico.gif|it is not a picture in a format that can be read
bomb.gif|of memory to decode, more than the
picture.webp|it is a WebP picture, which the Windows build cannot read
TABLE
    [[ -f $pics/raravoz-thumbs/good.jpg.jpg ]] || fail "good.jpg got no thumbnail"
    thumb=$pics/raravoz-thumbs/reserved.bmp.jpg
    [[ -f $thumb ]] || fail "reserved.bmp got no opaque thumbnail"
    [[ $(pixel "$thumb" 10,10) == "srgb(254,0,0)" ]] || fail "reserved.bmp is $(pixel "$thumb" 10,10)"
    ;;
cut)
    pics=$work/pics
    mkdir "$pics"
    # Top half red, bottom half blue: the cut part is the blue one.
    convert -size 640x240 xc:red -size 640x240 xc:blue -append -quality 90 "$work/whole.jpg"
    size=$(stat -c %s "$work/whole.jpg")
    head -c $((size * 6 / 10)) "$work/whole.jpg" >"$pics/cut.jpg"
    status=0
    run "$pics" || status=$?
    [[ $status == 1 ]] || fail "the run exited $status, not 1: $(cat "$work/err")"
    grep -qF 'cut.jpg shows the part that could be read: it is truncated' "$work/err" ||
        fail "no message that cut.jpg is truncated: $(cat "$work/err")"
    [[ $(grep -c . "$work/err") == 1 ]] || fail "messages: $(cat "$work/err")"
    thumb=$pics/raravoz-thumbs/cut.jpg.jpg
    [[ -f $thumb ]] || fail "cut.jpg got no thumbnail"
    [[ $(identify -format '%wx%h' "$thumb") == 160x120 ]] || fail "cut.jpg's thumbnail is not 160x120"
    [[ $(pixel "$thumb" 80,10) == "srgb(254,0,0)" ]] || fail "cut.jpg's top is $(pixel "$thumb" 80,10)"
    cells "$pics" | grep -qF 'HEIGHT= 120 WIDTH= 160' || fail "cut.jpg's cell has not its size"
    cp "$work/whole.jpg" "$pics/cut.jpg"
    touch -d '+2 seconds' "$pics/cut.jpg"
    run "$pics" || fail "the run of the whole picture failed: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "messages for the whole picture: $(cat "$work/err")"
    [[ $(pixel "$thumb" 80,110) == "srgb(0,0,254)" ]] ||
        fail "the whole picture's thumbnail is not made again: $(pixel "$thumb" 80,110)"
    ;;
runs)
    pics=$work/pics
    mkdir "$pics"
    for i in $(seq 10 49); do
        convert -size 800x600 "plasma:fractal" -seed "$i" "$pics/p$i.jpg"
    done
    # The second starts while the first works, waits for its lock, then finds every thumbnail
    # current: it writes nothing after the first has ended.
    "$wine" "$index" -t -j 1 "Z:$pics" 2>"$work/err1" &
    first=$!
    sleep 0.3
    "$wine" "$index" -t -j 1 "Z:$pics" 2>"$work/err2" &
    second=$!
    wait "$first" || fail "the first run failed: $(cat "$work/err1")"
    first_end=$(date +%s.%N)
    wait "$second" || fail "the second run failed: $(cat "$work/err2")"
    latest=$(find "$pics/raravoz-thumbs" -type f -printf '%T@\n' | sort -n | tail -n 1)
    awk -v a="$latest" -v b="$first_end" 'BEGIN { exit !(a <= b) }' ||
        fail "the second run wrote files while or after the first ran"
    thumbs=$pics/raravoz-thumbs
    [[ $(find "$thumbs" -name 'p*.jpg.jpg' | wc -l) == 40 ]] || fail "thumbnails are missing"
    [[ $(grep -c ' p[0-9]*\.jpg$' "$thumbs/.raravoz-thumbs") == 40 ]] || fail "the record lacks pictures"
    [[ -z $(find "$thumbs" -name '*.tmp') ]] || fail "temporaries are left"
    [[ -f $thumbs/.raravoz-lock ]] || fail "the lock is not $thumbs/.raravoz-lock"
    ;;
*)
    fail "no case $case"
    ;;
esac
echo "windows thumbnails ($case): ok"
