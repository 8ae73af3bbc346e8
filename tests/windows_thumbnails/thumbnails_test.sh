#!/usr/bin/env bash
# raravoz-index.exe's thumbnails under Wine, one case a call:
#   formats  the table of formats of make_pictures.sh: each thumbnail's size, orientation and
#            alpha, and the page's table equal to the one the Linux build writes for the same
#            pictures (expected_formats.txt, which the Linux tests check against that build),
#            then a second run that rewrites nothing
#   trust    content of another format under a picture's name, a GIF whose header claims
#            16384x16384 and a WebP picture: each a plain cell and a message naming it; a 32-bit
#            BMP of a 40-byte header, whose fourth bytes are no alpha, gets an opaque thumbnail
#   cut      a JPEG cut at 60 %: a thumbnail of what decodes, one message, exit 1; completed,
#            it is made again without a word
#   runs     two runs at once on one folder: the second waits for the first's lock, then has
#            nothing to do
#   access   a thumbnail folder whose access list lets others write it is refused; one the run
#            makes is given a list without such writers
#   colour   pictures of a wide-gamut profile (JPEG, PNG, TIFF) converted to sRGB by the system's
#            colour management, to the Linux build's colours; where Wine converts nothing, the
#            conversion asked of it for each and the pixels left as they are
#   codecs   a stand-in codec registered with WIC for each format, in a copy of the prefix:
#            WIC's own lookup loads it, raravoz-index.exe -t never does
# Usage: thumbnails_test.sh CASE INDEX_EXE WINE WINEPREFIX WORK_DIR FOLDER_ACCESS_EXE
#            [STANDIN_DLL LOOKUP_EXE]
set -euo pipefail

case=$1 index=$2 wine=$3 folder_access=$6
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
    cells "$pics" >"$work/table.txt"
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
access)
    pics=$work/pics thumbs=$work/pics/raravoz-thumbs
    mkdir "$pics"
    convert -size 400x300 xc:red "$pics/a.jpg"
    access() { "$wine" "$folder_access" "Z:$1" "${@:2}"; }
    # Wine keeps no access list of its own: it shows and sets the Unix mode as one, Everyone
    # (WD) for the others' bits, so a folder of mode 0777 is one whose list lets Everyone write.
    # A folder made here under a umask of 0 would be such a folder, as one made under a parent
    # whose list passes Everyone's writing on would be on Windows: its writers are taken away.
    (umask 000 && run "$pics") || fail "the first run failed: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "messages of the first run: $(cat "$work/err")"
    [[ -f $thumbs/a.jpg.jpg ]] || fail "a.jpg got no thumbnail"
    own=$(access "$thumbs") || fail "the folder's access list cannot be read"
    [[ $own == *';0x1200a9;;;WD)'* ]] && ! (($(stat -c '0%a' "$thumbs") & 2)) ||
        fail "the made folder lets Everyone write: $own"
    # Everyone may write it (read, write and append, as FILE_GENERIC_WRITE gives).
    access "$thumbs" "${own/0x1200a9;;;WD/0x1201bf;;;WD}" || fail "its access list cannot be set"
    (($(stat -c '0%a' "$thumbs") & 2)) || fail "Wine did not let Everyone write: $(access "$thumbs")"
    status=0
    run "$pics" || status=$?
    [[ $status == 1 ]] || fail "the run exited $status, not 1: $(cat "$work/err")"
    grep -qF 'Cannot use the thumbnail folder' "$work/err" &&
        grep -qF 'raravoz-thumbs: others may write it (its access list lets Everyone write)' \
            "$work/err" || fail "no message that others may write it: $(cat "$work/err")"
    cells "$pics" | grep -qF '<IMG SRC="a.jpg"' || fail "a.jpg has no plain cell"
    ;;
colour)
    pics=$work/pics
    mkdir "$pics"
    python3 "$here/make_profile.py" "$work/wide.icc"
    for file in a.jpg a.png a.tif; do
        convert -size 400x300 xc:'rgb(60,160,220)' -profile "$work/wide.icc" "$pics/$file"
    done
    convert -size 400x300 xc:'rgb(60,160,220)' "$pics/plain.jpg"
    WINEDEBUG=-all,trace+wincodecs,fixme+wincodecs run "$pics" ||
        fail "the run failed: $(grep -v ':wincodecs:' "$work/err")"
    ! grep -v ':wincodecs:' "$work/err" | grep -q . ||
        fail "messages: $(grep -v ':wincodecs:' "$work/err")"
    thumbs=$pics/raravoz-thumbs
    [[ $(pixel "$thumbs/plain.jpg.jpg" 10,10) == "srgb(60,160,220)" ]] ||
        fail "plain.jpg is $(pixel "$thumbs/plain.jpg.jpg" 10,10)"
    if grep -q 'fixme:wincodecs:ColorTransform_Initialize ignoring color contexts' "$work/err"; then
        echo "Wine's colour transform converts nothing: only that it is asked is checked"
        [[ $(grep -c 'trace:wincodecs:ColorTransform_CopyPixels' "$work/err") == 3 ]] ||
            fail "the colours are not converted once for each picture of a profile"
        expected='srgb(60,160,220)'
    else
        expected='srgb(0,161,223)'  # the Linux build's, through libvips and LittleCMS
    fi
    for file in a.jpg a.png a.tif; do
        for thumb in "$thumbs/$file.jpg" "$thumbs/$file@2x.jpg"; do
            got=$(pixel "$thumb" 10,10)
            [[ $got == "$expected" ]] || fail "${thumb##*/} is $got, not $expected"
        done
    done
    ;;
codecs)
    # A prefix of its own, so that the tests' shared prefix never holds the registration: its
    # files linked, its registry, the one thing changed, copied. The users' temporary folders,
    # where the tests that run at once make and remove their files, are left out (empty).
    mkdir "$work/prefix"
    (cd "$WINEPREFIX" && find . \( -path './drive_c/users/*/Temp' -prune -o -true \) -type d \
        -print0 | (cd "$work/prefix" && xargs -0 mkdir -p))
    (cd "$WINEPREFIX" && find . -path './drive_c/users/*/Temp' -prune -o ! -type d -print0 |
        xargs -0 cp -al --parents -t "$work/prefix")
    for hive in "$work/prefix"/*.reg; do
        rm "$hive"
        cp "$WINEPREFIX/${hive##*/}" "$hive"
    done
    export WINEPREFIX=$work/prefix
    wineserver=$(dirname "$wine")/wineserver
    [[ -x $wineserver ]] || wineserver=$(command -v wineserver)
    trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work/prefix"' EXIT
    mkdir "$work/codec" "$work/pics"
    cp "$7" "$work/codec/standin.dll"
    log=$work/codec/standin.dll.log
    dll=$(printf 'Z:%s' "$work/codec/standin.dll" | sed 's|/|\\\\|g')
    pics=$work/pics
    # Each stand-in class sorts before the system's decoders, so WIC's lookup tries it first.
    reg=$work/standin.reg
    printf 'REGEDIT4\n' >"$reg"
    while read -r class container pattern file; do
        convert -size 200x150 xc:red "$pics/$file"
        mask=$(sed 's/[0-9a-f][0-9a-f]/ff/g' <<<"$pattern")
        cat >>"$reg" <<REG

[HKEY_CLASSES_ROOT\CLSID\\$class]
@="Stand-in codec"
"FriendlyName"="Stand-in codec"
"ContainerFormat"="$container"
"Vendor"="{00000000-5241-5241-5241-000000000000}"
"FileExtensions"=".${file#*.}"
[HKEY_CLASSES_ROOT\CLSID\\$class\InprocServer32]
@="$dll"
"ThreadingModel"="Both"
[HKEY_CLASSES_ROOT\CLSID\\$class\Patterns\0]
"Position"=dword:00000000
"Length"=dword:$(printf '%08x' $(((${#pattern} + 1) / 3)))
"Pattern"=hex:$pattern
"Mask"=hex:$mask
[HKEY_CLASSES_ROOT\CLSID\{7ED96837-96F0-4812-B211-F13C24117ED3}\Instance\\$class]
"CLSID"="$class"
"FriendlyName"="Stand-in codec"
REG
        classes+=("$class")
        files+=("$file")
    done <<'TABLE'
{00000001-5241-5241-5241-000000000000} {19E4A5AA-5662-4FC5-A0C0-1758028E1057} ff,d8,ff a.jpg
{00000002-5241-5241-5241-000000000000} {1B7CFAF4-713F-473C-BBCD-6137425FAEAF} 89,50,4e,47,0d,0a,1a,0a b.png
{00000003-5241-5241-5241-000000000000} {1F8A5601-7D4D-4CBD-9C82-1BC8D4EEB9A5} 47,49,46,38 c.gif
{00000004-5241-5241-5241-000000000000} {0AF1D87E-FCFE-4188-BDEB-A7906471CBE3} 42,4d d.bmp
{00000005-5241-5241-5241-000000000000} {163BCC30-E2E9-4F0B-961D-A3E9FDB788A3} 49,49,2a,00 e.tif
TABLE
    "$wine" reg import "$(printf 'Z:%s' "$reg" | tr / '\\')" /reg:64 >/dev/null 2>&1 ||
        fail "the stand-in codec cannot be registered"
    # The check can fail: WIC's own lookup loads the stand-in and asks it for each format.
    "$wine" "$8" $(printf "Z:$pics/%s " "${files[@]}") >"$work/lookup" 2>&1 ||
        fail "the lookup failed: $(cat "$work/lookup")"
    [[ -f $log ]] && grep -qx loaded "$log" ||
        fail "WIC's lookup did not load the stand-in codec: $(cat "$work/lookup")"
    for class in "${classes[@]}"; do
        grep -qixF "$class" "$log" || fail "WIC's lookup never asked the stand-in for $class"
    done
    rm "$log"
    run "$pics" || fail "the run failed: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "messages: $(cat "$work/err")"
    for file in "${files[@]}"; do
        [[ -f $pics/raravoz-thumbs/$file.jpg ]] || fail "$file got no thumbnail"
    done
    [[ ! -e $log ]] || fail "raravoz-index.exe loaded the registered codec: $(cat "$log")"
    ;;
*)
    fail "no case $case"
    ;;
esac
echo "windows thumbnails ($case): ok"
