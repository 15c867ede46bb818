#!/usr/bin/env bash
# Turns 20 photos into one PDF with our command line and with the img2pdf command, and prints
# the time and size ratios (bars: time <= 1.3x including the script's start, size <= 1.02x).
# Usage: bench/image2pdf/run.sh [PHOTOS [WIDTHxHEIGHT]]   (builds the project into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
count=${1:-20}
size=${2:-4000x3000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# PICTAVO_CLI names an already built pictavo-cli; otherwise the project is built first.
if [ -z "${PICTAVO_CLI:-}" ]; then bash "$root/scripts/build" >/dev/null; fi
cli=${PICTAVO_CLI:-$root/build/src/cli/pictavo-cli}
export PICTAVO_DATA_DIR=$work/data

mkdir -p "$work/in"
for i in $(seq -w 1 "$count"); do
  /usr/bin/convert -size "$size" -seed "$i" plasma:fractal -attenuate 0.3 +noise Gaussian \
    -quality 90 "$work/in/photo$i.jpg"
done
photos=("$work"/in/photo*.jpg)
echo "input: $count photos of $size, $(du -cb "${photos[@]}" | tail -1 | cut -f1) bytes"

. "$here/../lib.sh"

t_ours=$(best "$cli" image2pdf -q --single --no-subfolder -o "$work/o" "${photos[@]}")
b_ours=$(stat -c %s "$work"/o/*.pdf)
t_peer=$(best img2pdf -o "$work/o/peer.pdf" "${photos[@]}")
b_peer=$(stat -c %s "$work/o/peer.pdf")

printf '%-10s %8s s %12s bytes\n' ours "$t_ours" "$b_ours" img2pdf "$t_peer" "$b_peer"
echo "time ratio: $(echo "scale=2; $t_ours / $t_peer" | bc -l)x (bar <= 1.3)"
echo "size ratio: $(echo "scale=4; $b_ours / $b_peer" | bc -l)x (bar <= 1.02)"
