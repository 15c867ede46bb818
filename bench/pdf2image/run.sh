#!/usr/bin/env bash
# Times our command line against the peers on 20 pages of a real text manual at 192 dpi and
# prints the ratios against the bars; then the peak memory of two 10000 pt pages at 192 dpi in
# every output form, and of a 100-page long picture against the size of the picture.
# Usage: bench/pdf2image/run.sh [PDF]   (default: R's "An Introduction to R" from r-doc-pdf;
#        PICTAVO_CLI names a built pictavo-cli, otherwise the project is built into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
manual=${1:-/usr/share/doc/r-doc-pdf/manual/R-intro.pdf}
[ -f "$manual" ] || manual=$(dpkg -L r-doc-pdf 2>/dev/null | grep '/R-intro.pdf$' | head -1)
[ -f "$manual" ] || { echo "no manual: install r-doc-pdf or pass a PDF" >&2; exit 2; }
pages=20
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "${PICTAVO_CLI:-}" ]; then bash "$root/scripts/build" >/dev/null; fi
cli=${PICTAVO_CLI:-$root/build/src/cli/pictavo-cli}
export PICTAVO_DATA_DIR=$work/data
cores=$(nproc)

. "$here/../lib.sh"
bytes() { du -cb "$work"/o | tail -1 | cut -f1; }
rate() { echo "scale=2; $pages / $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
verdict() { if (( $(echo "$1 $2" | bc -l) )); then echo ok; else echo MISSED; fi; }

ours() { "$cli" pdf2image -q --no-subfolder --format "$1" --dpi 192 --pages "1-$pages" -o "$work/o" "$manual"; }

echo "input: pages 1-$pages of $manual, 192 dpi, $cores cores, load $(cut -d' ' -f1 /proc/loadavg)"
t_ours_jpg=$(best ours jpg);  b_ours_jpg=$(bytes)
t_cairo_jpg=$(best pdftocairo -jpeg -jpegopt quality=75 -r 192 -f 1 -l $pages "$manual" "$work/o/p")
t_ppm_jpg=$(best pdftoppm -jpeg -jpegopt quality=75 -r 192 -f 1 -l $pages "$manual" "$work/o/p"); b_ppm_jpg=$(bytes)
t_ours_png=$(best ours png);  b_ours_png=$(bytes)
t_mu_png=$(best mutool draw -q -T "$cores" -r 192 -o "$work/o/p%d.png" "$manual" "1-$pages")
# pdftoppm's PNG (libpng's defaults) is slow; it is run once, for its size only.
rm -rf "$work/o"; mkdir -p "$work/o"; pdftoppm -png -r 192 -f 1 -l $pages "$manual" "$work/o/p"; b_ppm_png=$(bytes)

printf '%-34s %8s %10s\n' "" "pages/s" "bytes"
printf '%-34s %8s %10s\n' "ours JPG" "$(rate "$t_ours_jpg")" "$b_ours_jpg"
printf '%-34s %8s\n'      "pdftocairo -jpeg (quality 75)" "$(rate "$t_cairo_jpg")"
printf '%-34s %8s %10s\n' "pdftoppm -jpeg (quality 75)" "$(rate "$t_ppm_jpg")" "$b_ppm_jpg"
printf '%-34s %8s %10s\n' "ours PNG" "$(rate "$t_ours_png")" "$b_ours_png"
printf '%-34s %8s\n'      "mutool draw -T $cores (png)" "$(rate "$t_mu_png")"
printf '%-34s %8s %10s\n' "pdftoppm -png" "" "$b_ppm_png"
r=$(ratio "$t_cairo_jpg" "$t_ours_jpg"); echo "JPG speed vs pdftocairo: ${r}x (bar >= 1.2) $(verdict "$r" ">= 1.2")"
r=$(ratio "$t_ppm_jpg" "$t_ours_jpg");   echo "JPG speed vs pdftoppm:   ${r}x (bar >= 2.0) $(verdict "$r" ">= 2.0")"
r=$(ratio "$t_mu_png" "$t_ours_png");    echo "PNG speed vs mutool:     ${r}x (bar >= 1.3) $(verdict "$r" ">= 1.3")"
r=$(ratio "$b_ours_png" "$b_ppm_png");   echo "PNG bytes vs pdftoppm:   ${r}x (bar <= 1.15) $(verdict "$r" "<= 1.15")"

# peak RSS in KiB of one run of our command line (pictures anywhere below $work/o)
peak() {
  rm -rf "$work/o"; mkdir -p "$work/o"
  /usr/bin/time -v -o "$work/time.txt" "$cli" pdf2image -q --no-subfolder --dpi 192 -o "$work/o" "$@" >/dev/null 2>&1
  awk '/Maximum resident set size/ {print $6}' "$work/time.txt"
}
pictures() { find "$work/o" -type f | wc -l; }

# Two pages of 10000 x 10000 pt: 26667 x 26667 pixels each at 192 dpi (2.1 GB of RGB a page).
cat >"$work/big.ps" <<'PS'
<< /PageSize [10000 10000] >> setpagedevice
1 1 2 {
  /n exch def
  /Helvetica findfont 400 scalefont setfont
  0 1 20 { /i exch def 200 9500 i 450 mul sub moveto (Big page line) show i 10 string cvs show } for
  0.2 0.5 0.8 setrgbcolor 1000 1000 8000 2000 rectfill
  0 setgray 50 setlinewidth 500 500 moveto 9500 9500 lineto stroke
  showpage
} for
PS
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o "$work/big.pdf" "$work/big.ps"
for form in "jpg" "png" "bmp" "jpg --long" "png --long --horizontal"; do
  set -- $form
  rss=$(peak --format "$@" "$work/big.pdf")
  n=$(pictures)
  echo "two 10000 pt pages, $form: $n picture(s), peak RSS $((rss / 1024)) MiB (bar <= 1024) $(verdict "$rss" "<= 1048576")"
done

# A long picture of a 100-page text PDF against the raw size of its largest picture.
cat >"$work/text.ps" <<'PS'
1 1 100 {
  /n exch def
  /Helvetica-Bold findfont 18 scalefont setfont 72 780 moveto (Chapter ) show n 10 string cvs show
  /Times-Roman findfont 10 scalefont setfont
  0 1 59 { /i exch def 72 750 i 11 mul sub moveto
    (Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt.) show } for
  showpage
} for
PS
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o "$work/text.pdf" "$work/text.ps"
for form in "png --long" "jpg --long" "png --long --horizontal"; do
  set -- $form
  rss=$(peak --format "$@" "$work/text.pdf")
  biggest=$(find "$work/o" -type f -print0 | xargs -0 /usr/bin/python3 "$here/picture_size.py")
  r=$(ratio "$((rss * 1024))" "$biggest")
  echo "long picture, 100 pages, $form: $(pictures) picture(s), peak RSS $((rss / 1024)) MiB," \
       "largest picture $((biggest / 1048576)) MiB raw, ratio $r (bar <= 2) $(verdict "$r" "<= 2")"
done
