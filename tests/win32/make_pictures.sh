#!/usr/bin/env bash
# Draws the pictures the desktop program's thumbnail tests copy into their folders, with
# ImageMagick, afresh into the folder given: a JPEG whose name needs encoding, a transparent PNG
# of a name beyond ASCII, a GIF, and a JPEG that is not one.
# Usage: make_pictures.sh FOLDER
set -euo pipefail
rm -rf "$1"
mkdir -p "$1"
cd "$1"
convert -size 400x300 gradient:red-blue -quality 90 'wide one.jpg'
convert -size 120x200 xc:none -fill green -draw 'circle 60,100 60,20' 'clear ü.png'
convert -size 240x320 gradient:yellow-cyan b.gif
echo 'not a picture' >broken.jpg
