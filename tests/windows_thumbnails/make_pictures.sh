#!/usr/bin/env bash
# Draws the table of picture formats the Windows thumbnail tests read, with ImageMagick and
# exiftool, into the folder given: JPEG of each kind and EXIF orientation, PNG of 16 bits,
# interlaced and transparent, an animated GIF whose first frame is smaller than its screen,
# BMP of 24 and 32 bits and run-length coded, TIFF. The same pictures on every machine, so
# the page the Linux build writes for them is a fixture (expected_formats.txt).
# Usage: make_pictures.sh FOLDER
set -euo pipefail
cd "$1"
# Left half red, right half blue: shows which way a thumbnail was turned.
halves() { convert -size "$1" xc:red -size "$1" xc:blue +append "${@:2}"; }
halves 200x300 -quality 90 baseline.jpg
halves 150x400 -interlace Plane progressive.jpg
convert -size 320x240 gradient:white-black -colorspace Gray grey.jpg
convert -size 240x320 gradient:yellow-cyan -colorspace CMYK cmyk.jpg
for orientation in 3 6 8; do
    halves 200x200 "orient$orientation.jpg"
    exiftool -q -overwrite_original -n -Orientation=$orientation "orient$orientation.jpg"
done
convert -size 300x500 gradient:red-green -depth 16 deep.png
convert -size 500x300 gradient:blue-white -interlace PNG interlaced.png
convert -size 200x200 xc:none -fill red -draw 'circle 100,100 100,20' clear.png
# A screen of 100x80 whose first frame, 30x20 at (20,30), is green, the second all red.
convert -dispose none \( -size 30x20 xc:green -set page 100x80+20+30 \) \
    \( -size 100x80 xc:red -set page 100x80+0+0 \) -loop 0 anim.gif
convert -size 640x480 gradient:red-blue -type TrueColor bmp3:rgb.bmp
convert -size 120x90 xc:'rgba(255,0,0,0.5)' -define bmp:format=bmp4 alpha.bmp
convert -size 300x200 gradient:green-white -colors 16 -type Palette -compress RLE bmp3:rle.bmp
convert -size 333x222 gradient:green-yellow photo.tif
