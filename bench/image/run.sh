#!/usr/bin/env bash
# Times our command line's picture compression at strength 0 (quality 35, optimised tables,
# metadata stripped, JPEG kept) against vips with the same settings, on real photos, upright
# (EXIF orientation 1) and taken sideways (orientation 6, which both turn upright). vips is
# printed as its users run it (one photo after the other) and on every core (one vips per photo,
# as many at once as there are cores). Every run must succeed and make the same number of
# pictures of the same pixel size as ours. Bars: throughput 1.2 or more against vips on every
# core, bytes 1.05 or less, orientation 6 within 1.15 of upright.
# Usage: bench/image/run.sh [COUNT]   (default 20 photos; PICTAVO_CLI names a built pictavo-cli,
#        otherwise the project is built into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=${1:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../lib.sh"
use_cli

real_photos "$work/up" "$count"
# The same photos taken sideways: orientation 6, shown turned a quarter clockwise.
cp -r "$work/up" "$work/side"
exiftool -q -n -overwrite_original -Orientation=6 "$work"/side/*.jpg
[ "$(exiftool -q -n -s3 -Orientation "$work"/side/*.jpg | sort -u)" = 6 ] || { echo "orientation not set" >&2; exit 1; }
vips=(Q=35 optimize_coding strip)
vips_opts=$(IFS=,; echo "${vips[*]}")

ours() { "$cli" compressimage -q --no-subfolder --format keep --mode fast --strength 0 -o "$work/o" "$1"; }
# `copy` keeps the pixels as stored; `autorot` turns them upright first, as ours does.
vips_one_by_one() {
  local f; for f in "$1"/*.jpg; do vips "$2" "$f" "$work/o/$(basename "$f")[$vips_opts]"; done
}
vips_every_core() { split_files vips "$2" "{in}" "{out}[$vips_opts]" -- "$1"/*.jpg; }

rate() { echo "scale=2; $count / ${1% *}" | bc -l; }
row() { printf '%-30s %8.2f %8.2f %8s %11s\n' "$1" "${2% *}" "${2#* }" "$(rate "$2")" "$3"; }

echo "input: $count photos, $(du -cb "$work"/up/*.jpg | tail -1 | cut -f1) bytes, $(shape "$work/up")"
echo "$cores cores, load $(load)"
echo "vips writes with [$vips_opts]"
printf '%-30s %8s %8s %8s %11s\n' "" "seconds" "CPU s" "files/s" "bytes"
declare -A t_ours
for set in up side; do
  verb=copy; [ "$set" = side ] && verb=autorot
  r=$(best ours "$work/$set"); s_ours=$(shape "$work/o"); b_ours=$(bytes)
  row "ours, orientation $([ "$set" = up ] && echo 1 || echo 6)" "$r" "$b_ours"; t_ours[$set]=${r% *}
  r=$(best vips_one_by_one "$work/$set" $verb); same_shape vips "$s_ours"
  row "  vips $verb, one by one" "$r" "$(bytes)"; t_one=${r% *}
  r=$(best vips_every_core "$work/$set" $verb); same_shape vips "$s_ours"; b_peer=$(bytes)
  row "  vips $verb, $cores at once" "$r" "$b_peer"; t_all=${r% *}
  x=$(ratio "$t_all" "${t_ours[$set]}"); echo "  throughput vs vips on every core: ${x}x (bar >= 1.2) $(verdict "$x" ">= 1.2")," \
    "vs vips one by one: $(ratio "$t_one" "${t_ours[$set]}")x"
  x=$(echo "scale=3; $b_ours / $b_peer" | bc -l); echo "  bytes vs vips: ${x}x (bar <= 1.05) $(verdict "$x" "<= 1.05")"
done
x=$(ratio "${t_ours[side]}" "${t_ours[up]}")
echo "orientation 6 against upright: ${x}x the time (bar <= 1.15) $(verdict "$x" "<= 1.15"); load $(load)"
busy_note
