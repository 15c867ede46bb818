#!/usr/bin/env bash
# Turns 20 real photos into one PDF with our command line and with the img2pdf command, with its
# default engine (pikepdf on Debian 12) and with its internal one, and prints the time and size
# ratios (bars: time <= 1.3x, start-up of both included, size <= 1.02x). Every run must succeed
# and give the same pages holding the same pictures (count and pixel size) as ours.
# Usage: bench/image2pdf/run.sh [PHOTOS]   (PICTAVO_CLI names a built pictavo-cli, otherwise the
#        project is built into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=${1:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../lib.sh"
use_cli

real_photos "$work/in" "$count"
photos=("$work"/in/*.jpg)
echo "input: $count photos, $(du -cb "${photos[@]}" | tail -1 | cut -f1) bytes, $(shape "$work/in"); load $(load)"

# "N pages: WxH*k ..." of the pictures on the pages of the one PDF in "$work/o"
pdf_shape() {
  local pdf; pdf=$(find "$work/o" -name '*.pdf')
  [ "$(echo "$pdf" | wc -l)" -eq 1 ] || { echo "not one PDF: $pdf" >&2; return 1; }
  echo "$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}') pages: $(pdfimages -list "$pdf" | awk 'NR > 2 {print $4 "x" $5}' |
    sort | uniq -c | awk '{printf "%s%s*%s", (NR > 1 ? " " : ""), $2, $1}')"
}
peer() { # name command...
  local name=$1 r got; shift
  r=$(best "$@"); got=$(pdf_shape)
  [ "$got" = "$s_ours" ] || { echo "$name made another PDF: $got; ours: $s_ours" >&2; exit 1; }
  b=$(bytes)
  printf '%-30s %6.2f s %6.2f s %10s   time %sx (bar <= 1.3) %s, size %sx (bar <= 1.02) %s\n' "$name" "${r% *}" "${r#* }" "$b" \
    "$(ratio "$t_ours" "${r% *}")" "$(verdict "$(ratio "$t_ours" "${r% *}")" "<= 1.3")" \
    "$(echo "scale=4; $b_ours / $b" | bc -l)" "$(verdict "$(echo "scale=4; $b_ours / $b" | bc -l)" "<= 1.02")"
}

r=$(best "$cli" image2pdf -q --single --no-subfolder -o "$work/o" "${photos[@]}")
t_ours=${r% *}; b_ours=$(bytes); s_ours=$(pdf_shape)
printf '%-30s %8s %8s %10s\n' "" wall CPU bytes
printf '%-30s %6.2f s %6.2f s %10s   (%s)\n' ours "$t_ours" "${r#* }" "$b_ours" "$s_ours"
peer "img2pdf (default engine)" img2pdf -o "$work/o/peer.pdf" "${photos[@]}"
peer "img2pdf --engine internal" img2pdf --engine internal -o "$work/o/peer.pdf" "${photos[@]}"
echo "load at the end: $(load)"; busy_note
