#!/usr/bin/env bash
# The page's table the Linux build writes for the Windows tests' table of formats is their
# fixture: both builds write the same table for the same pictures.
# Usage: formats_table_test.sh INDEX WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$2/formats-table
rm -rf "$work"
mkdir -p "$work/pics"
command -v exiftool >/dev/null || { echo "exiftool is missing"; exit 77; }
bash "$here/../windows_thumbnails/make_pictures.sh" "$work/pics"
"$1" -t --lazy -p '*' "$work/pics" 2>"$work/err" || { cat "$work/err"; exit 1; }
[[ ! -s $work/err ]] || { cat "$work/err"; exit 1; }
grep -o '<TD>.*</TD>' "$work/pics/raravoz.htm" | diff -u "$here/../windows_thumbnails/expected_formats.txt" -
