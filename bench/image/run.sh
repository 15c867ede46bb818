#!/usr/bin/env bash
# Times our command line's picture compression at strength 0 (quality 35, JPEG kept) against
# `vips copy in.jpg out.jpg[Q=35]` run on every core (one vips per photo, as many at once as
# there are cores), on the same photos, and prints the throughput and size ratios
# (bars: throughput 1.2 or more, bytes 1.05 or less).
# Usage: bench/image/run.sh [COUNT]   (default 20 photos of 4000x3000; builds the project into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
count=${1:-20}
convert=/usr/bin/convert
vips=/usr/bin/vips
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# PICTAVO_CLI names an already built pictavo-cli; otherwise the project is built first.
if [ -z "${PICTAVO_CLI:-}" ]; then bash "$root/scripts/build" >/dev/null; fi
cli=${PICTAVO_CLI:-$root/build/src/cli/pictavo-cli}
export PICTAVO_DATA_DIR=$work/data

# Seeded 12-megapixel photo-like pictures, kept between runs: smooth colour fields with grain.
photos=${PICTAVO_BENCH_PHOTOS:-$root/build/bench-photos-12mp-$count}
if [ ! -f "$photos.done" ]; then
  rm -rf "$photos"; mkdir -p "$photos"
  for i in $(seq 1 "$count"); do
    "$convert" -seed "$i" -size 4000x3000 plasma:fractal -blur 0x2 -attenuate 0.4 +noise Gaussian \
      -quality 92 "$photos/photo_$(printf %02d "$i").jpg"
  done
  touch "$photos.done"  # beside the folder: the folder holds only photos
fi
input_bytes=$(du -cb "$photos"/*.jpg | tail -1 | cut -f1)

. "$here/../lib.sh"
peer() {
  printf '%s\n' "$photos"/*.jpg |
    xargs -P "$cores" -I{} sh -c '"$1" copy "$2" "$3/$(basename "$2")[Q=35]"' _ "$vips" {} "$work/o"
}
bytes() { du -cb "$work"/o/*.jpg | tail -1 | cut -f1; }

ours() { "$cli" compressimage -q --no-subfolder --format keep --mode fast --strength 0 -o "$work/o" "$photos"; }
t_ours=$(best ours); b_ours=$(bytes); n_ours=$(ls "$work"/o/*.jpg | wc -l)
t_peer=$(best peer); b_peer=$(bytes); n_peer=$(ls "$work"/o/*.jpg | wc -l)
if [ "$n_ours" -ne "$count" ] || [ "$n_peer" -ne "$count" ]; then
  echo "missing outputs: ours $n_ours, vips $n_peer of $count" >&2; exit 1
fi

rate() { echo "scale=2; $count / $1" | bc -l; }
echo "input: $count photos 4000x3000, $input_bytes bytes; $cores cores"
printf '%-38s %9s %8s %11s\n' "" "seconds" "files/s" "bytes"
printf '%-38s %9.2f %8s %11s\n' "ours, strength 0 (quality 35)" "$t_ours" "$(rate "$t_ours")" "$b_ours"
printf '%-38s %9.2f %8s %11s\n' "vips copy [Q=35], $cores at once" "$t_peer" "$(rate "$t_peer")" "$b_peer"
echo "throughput ratio: $(echo "scale=2; $t_peer / $t_ours" | bc -l) (bar 1.2)"
echo "size ratio: $(echo "scale=3; $b_ours / $b_peer" | bc -l) (bar 1.05)"
