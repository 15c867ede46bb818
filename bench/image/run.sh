#!/usr/bin/env bash
# Times our command line's picture compression at strength 0 (quality 35, JPEG kept) against
# `/usr/bin/convert -quality 35` run once per photo, on the same 40 photos, and prints the
# throughput ratio (bar: 1.5 or more).
# Usage: bench/image/run.sh [COUNT]   (default 40 photos of 3000x2000; builds the project into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
count=${1:-40}
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# PICTAVO_CLI names an already built pictavo-cli; otherwise the project is built first.
if [ -z "${PICTAVO_CLI:-}" ]; then bash "$root/scripts/build" >/dev/null; fi
cli=${PICTAVO_CLI:-$root/build/src/cli/pictavo-cli}
export PICTAVO_DATA_DIR=$work/data

# Seeded photo-like pictures, kept between runs: smooth colour fields with grain.
photos=$root/build/bench-photos-$count
if [ ! -f "$photos/.done" ]; then
  rm -rf "$photos"; mkdir -p "$photos"
  for i in $(seq 1 "$count"); do
    "$convert" -seed "$i" -size 3000x2000 plasma:fractal -blur 0x2 -attenuate 0.4 +noise Gaussian \
      -quality 92 "$photos/photo_$(printf %02d "$i").jpg"
  done
  touch "$photos/.done"
fi
input_bytes=$(du -cb "$photos"/*.jpg | tail -1 | cut -f1)

. "$here/../lib.sh"
peer() { for f in "$photos"/*.jpg; do "$convert" "$f" -quality 35 "$work/o/$(basename "$f")"; done; }
bytes() { du -cb "$work"/o/*.jpg | tail -1 | cut -f1; }

ours() { "$cli" compressimage -q --no-subfolder --format keep --mode fast --strength 0 -o "$work/o" "$photos"; }
t_ours=$(best ours); b_ours=$(bytes)
workers=$(( $(nproc) / 2 > 1 ? $(nproc) / 2 : 1 ))
t_peer=$(best peer); b_peer=$(bytes)

rate() { echo "scale=2; $count / $1" | bc -l; }
echo "input: $count photos 3000x2000, $input_bytes bytes; our pool: $workers worker(s) on $(nproc) threads"
printf '%-34s %9s %8s %11s\n' "" "seconds" "files/s" "bytes"
printf '%-34s %9.2f %8s %11s\n' "ours, strength 0 (quality 35)" "$t_ours" "$(rate "$t_ours")" "$b_ours"
printf '%-34s %9.2f %8s %11s\n' "convert -quality 35, one by one" "$t_peer" "$(rate "$t_peer")" "$b_peer"
echo "throughput ratio: $(echo "scale=2; $t_peer / $t_ours" | bc -l) (bar 1.5)"
echo "size ratio: $(echo "scale=3; $b_ours / $b_peer" | bc -l)"
