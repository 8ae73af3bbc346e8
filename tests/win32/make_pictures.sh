#!/usr/bin/env bash
# Draws the pictures the desktop program's thumbnail tests copy into their folders, with
# ImageMagick, afresh into the folder given: in few/ a JPEG whose name needs encoding, a
# transparent PNG of a name beyond ASCII, a GIF and a JPEG that is not one; in many/ enough
# photos that a Cancel comes while their thumbnails are made.
# Usage: make_pictures.sh FOLDER
set -euo pipefail
rm -rf "$1"
mkdir -p "$1/few" "$1/many"
cd "$1/few"
convert -size 400x300 gradient:red-blue -quality 90 'wide one.jpg'
convert -size 120x200 xc:none -fill green -draw 'circle 60,100 60,20' 'clear ü.png'
convert -size 240x320 gradient:yellow-cyan b.gif
echo 'not a picture' >broken.jpg
cd ../many
convert -size 1600x1200 gradient:red-blue -attenuate 0.2 +noise Uniform -quality 90 p000.jpg
for i in $(seq -w 1 199); do cp p000.jpg "p$i.jpg"; done
