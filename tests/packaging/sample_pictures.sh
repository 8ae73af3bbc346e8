#!/usr/bin/env bash
# The sample folder of scripts/run holds real pictures: each file decodes in the format its name
# says, at a size a page shows, and the names are those of the worked example.
set -euo pipefail
sample=$1
fixture=$2
[[ "$(cd "$sample" && ls)" == "$(cd "$fixture" && ls)" ]] || {
    echo "sample names differ from the worked example's"; exit 1; }
declare -A loader=([gif]=gifload [jpg]=jpegload [bmp]=magickload)
declare -A magic=([gif]=474946 [jpg]=ffd8ff [bmp]=424d)
for file in "$sample"/*.{gif,jpg,bmp}; do
    ext=${file##*.}
    head=$(head -c 3 "$file" | od -An -tx1 | tr -d ' \n')
    [[ $head == "${magic[$ext]}"* ]] || { echo "$file is not a $ext file ($head)"; exit 1; }
    got=$(vipsheader -f vips-loader "$file")
    [[ $got == "${loader[$ext]}" ]] || { echo "$file loads with $got"; exit 1; }
    width=$(vipsheader -f width "$file")
    height=$(vipsheader -f height "$file")
    ((width >= 16 && height >= 16)) || { echo "$file is only ${width}x$height"; exit 1; }
done
echo "sample pictures are real"
