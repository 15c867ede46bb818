#!/usr/bin/env bash
# Times our command line against pdftoppm and mutool on the same text PDF and prints
# pages/s ratios, output size ratios, and the peak memory of a 100-page long picture.
# Usage: bench/pdf2image/run.sh [PAGES]   (default 30 pages; builds the project into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
pages=${1:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# PICTAVO_CLI names an already built pictavo-cli; otherwise the project is built first.
if [ -z "${PICTAVO_CLI:-}" ]; then bash "$root/scripts/build" >/dev/null; fi
cli=${PICTAVO_CLI:-$root/build/src/cli/pictavo-cli}
export PICTAVO_DATA_DIR=$work/data
# ours FORMAT DPI [--long|--horizontal]: one PDF into $work/o
ours() { "$cli" pdf2image -q --no-subfolder --format "$1" --dpi "$2" "${@:3}" -o "$work/o" "$work/in.pdf"; }

# A text PDF with embedded fonts: N pages of 60 lines each, a heading and a grey box.
make_pdf() { # count output
  cat >"$work/gen.ps" <<PS
/Times-Roman findfont 10 scalefont setfont
1 1 $1 {
  /n exch def
  /Helvetica-Bold findfont 18 scalefont setfont 72 780 moveto (Chapter ) show n 10 string cvs show
  /Times-Roman findfont 10 scalefont setfont
  0 1 59 { /i exch def 72 750 i 11 mul sub moveto
    (Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore.) show } for
  0.85 setgray 400 60 120 50 rectfill 0 setgray
  showpage
} for
PS
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o "$2" "$work/gen.ps"
}

. "$here/../lib.sh"
bytes() { du -cb "$work"/o | tail -1 | cut -f1; }
rate() { echo "scale=2; $pages / $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

make_pdf "$pages" "$work/in.pdf"
echo "input: $pages text pages, 192 dpi"

t_ours_png=$(best ours png 192);     b_ours_png=$(bytes)
t_pop_png=$(best pdftoppm -r 192 -png "$work/in.pdf" "$work/o/p"); b_pop_png=$(bytes)
t_mu_png=$(best mutool draw -q -r 192 -o "$work/o/p%d.png" "$work/in.pdf")
t_ours_jpg=$(best ours jpg 192);     b_ours_jpg=$(bytes)
t_pop_jpg=$(best pdftoppm -r 192 -jpeg "$work/in.pdf" "$work/o/p"); b_pop_jpg=$(bytes)

printf '%-28s %8s %10s\n' "" "pages/s" "bytes"
printf '%-28s %8s %10s\n' "ours PNG" "$(rate "$t_ours_png")" "$b_ours_png"
printf '%-28s %8s %10s\n' "pdftoppm -r 192 -png" "$(rate "$t_pop_png")" "$b_pop_png"
printf '%-28s %8s\n'      "mutool draw -r 192 (png)" "$(rate "$t_mu_png")"
printf '%-28s %8s %10s\n' "ours JPG" "$(rate "$t_ours_jpg")" "$b_ours_jpg"
printf '%-28s %8s %10s\n' "pdftoppm -r 192 -jpeg" "$(rate "$t_pop_jpg")" "$b_pop_jpg"
echo "PNG speed vs pdftoppm: $(ratio "$t_pop_png" "$t_ours_png")x (bar 3.0)   vs mutool: $(ratio "$t_mu_png" "$t_ours_png")x (bar 1.0)"
echo "PNG size  vs pdftoppm: $(ratio "$b_ours_png" "$b_pop_png")x (bar <= 1.15)"
echo "JPG speed vs pdftoppm: $(ratio "$t_pop_jpg" "$t_ours_jpg")x (bar 1.0)   size: $(ratio "$b_ours_jpg" "$b_pop_jpg")x"

# Peak memory of long pictures of 100 pages, against the raw size of one output picture.
make_pdf 100 "$work/long.pdf"
for run in "png --long" "jpg --long" "png --horizontal"; do
  set -- $run
  rm -rf "$work/o"; mkdir -p "$work/o"
  rss=$( { /usr/bin/time -v "$cli" pdf2image -q --no-subfolder --format "$1" --dpi 192 "$2" -o "$work/o" "$work/long.pdf"; } 2>&1 |
        awk '/Maximum resident set size/ {print $6}')
  biggest=$(/usr/bin/python3 "$here/picture_size.py" "$work"/o/*)
  echo "long picture, 100 pages, $1 $2: $(ls "$work/o" | wc -l) picture(s), peak RSS $((rss / 1024)) MiB," \
       "largest picture $((biggest / 1048576)) MiB raw, ratio $(ratio "$((rss * 1024))" "$biggest") (bar <= 2)"
done
