#!/usr/bin/env bash
# Times our command line against the peers on 20 pages of a real text manual at 192 dpi and
# prints the ratios against the bars: each peer as its users run it, and, where it runs on one
# thread, split over all cores (one process per page range). Every run must succeed and make the
# same number of pictures of the same pixel size as ours. Then the peak memory of the whole
# process tree for two 10000 pt pages at 192 dpi in every output form, and for a 100-page long
# picture against the size of the picture.
# Usage: bench/pdf2image/run.sh [PDF]   (default: R's "An Introduction to R" from r-doc-pdf;
#        PICTAVO_CLI names a built pictavo-cli, otherwise the project is built into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
manual=${1:-/usr/share/doc/r-doc-pdf/manual/R-intro.pdf}
[ -f "$manual" ] || manual=$(dpkg -L r-doc-pdf 2>/dev/null | grep '/R-intro.pdf$' | head -1)
[ -f "$manual" ] || { echo "no manual: install r-doc-pdf or pass a PDF" >&2; exit 2; }
pages=20
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../lib.sh"
use_cli

ours() { "$cli" pdf2image -q --no-subfolder --format "$1" --dpi 192 --pages "1-$pages" -o "$work/o" "$manual"; }
# mutool prints a line per page on stderr, which the run's log takes
mutool_png() { mutool draw -q "$@" -r 192 -o "$work/o/p%d.png" "$manual" "1-$pages"; }
mutool_split() { split_pages "$pages" mutool draw -q -r 192 -o "$work/o/p%d.png" "$manual" "{first}-{last}"; }
poppler() { "$1" "${@:2}" -r 192 -f 1 -l "$pages" "$manual" "$work/o/p"; }
poppler_split() { split_pages "$pages" "$1" "${@:2}" -r 192 -f "{first}" -l "{last}" "$manual" "$work/o/p"; }

# Row of the table for one run: name, then "WALL CPU", then bytes; sets `wall` and `cpu`.
row() {
  wall=${2% *}; cpu=${2#* }
  printf '%-40s %8s %9s %10s\n' "$1" "$(echo "scale=2; $pages / $wall" | bc -l)" \
    "$(echo "scale=3; ${2#* } / $pages" | bc -l)" "$3"
}
# Times one peer, checks its pictures against ours, prints its row; sets `wall` and `cpu`.
peer() { # name command...
  local name=$1 r; shift
  r=$(best "$@"); same_shape "$name" "$shape_ours"; row "$name" "$r" "$(bytes)"
}
speed() { # label our-wall peer-wall bar
  local r; r=$(ratio "$3" "$2"); echo "$1: ${r}x (bar >= $4) $(verdict "$r" ">= $4")"
}

echo "input: pages 1-$pages of $manual, 192 dpi, $cores cores, load $(load)"
printf '%-40s %8s %9s %10s\n' "" "pages/s" "CPU s/pg" "bytes"
jpg="-jpeg -jpegopt quality=75"  # libjpeg's defaults beside: 4:2:0, no optimised tables, as ours
r=$(best ours jpg); shape_ours=$(shape "$work/o"); row "ours JPG ($shape_ours)" "$r" "$(bytes)"; t_ours_jpg=$wall; c_ours_jpg=$cpu
peer "pdftocairo -jpeg (quality 75)" poppler pdftocairo $jpg; t_cairo=$wall; c_cairo=$cpu
peer "  split over $cores processes" poppler_split pdftocairo $jpg; t_cairo_split=$wall; c_cairo_split=$cpu
peer "pdftoppm -jpeg (quality 75)" poppler pdftoppm $jpg; t_ppm=$wall
peer "  split over $cores processes" poppler_split pdftoppm $jpg; t_ppm_split=$wall

r=$(best ours png); shape_ours=$(shape "$work/o"); row "ours PNG (zlib level 1)" "$r" "$(bytes)"
t_ours_png=$wall; b_ours_png=$(bytes)
peer "mutool draw (one thread, level 6)" mutool_png; t_mu=$wall
peer "mutool draw -T $cores -B 256" mutool_png -T "$cores" -B 256; t_mu_bands=$wall
peer "  split over $cores processes" mutool_split; t_mu_split=$wall
peer "pdftoppm -png (libpng defaults)" poppler pdftoppm -png; t_ppm_png=$wall; b_ppm_png=$(bytes)
peer "  split over $cores processes" poppler_split pdftoppm -png; t_ppm_png_split=$wall

speed "JPG speed vs pdftocairo" "$t_ours_jpg" "$t_cairo" 1.15
speed "JPG speed vs pdftoppm" "$t_ours_jpg" "$t_ppm" 1.5
speed "JPG speed vs pdftocairo split" "$t_ours_jpg" "$t_cairo_split" 1.0
echo "JPG speed vs pdftoppm split: $(ratio "$t_ppm_split" "$t_ours_jpg")x"
echo "JPG processor time a page: ours $(echo "scale=3; $c_ours_jpg / $pages" | bc -l) s, $(ratio "$c_ours_jpg" "$c_cairo")x pdftocairo's," \
     "$(ratio "$c_ours_jpg" "$c_cairo_split")x split pdftocairo's (on a busy machine the fairer figure)"
speed "PNG speed vs mutool -T $cores -B 256" "$t_ours_png" "$t_mu_bands" 1.3
echo "PNG speed vs mutool (one thread): $(ratio "$t_mu" "$t_ours_png")x," \
     "split: $(ratio "$t_mu_split" "$t_ours_png")x;" \
     "vs pdftoppm -png: $(ratio "$t_ppm_png" "$t_ours_png")x, split: $(ratio "$t_ppm_png_split" "$t_ours_png")x"
r=$(ratio "$b_ours_png" "$b_ppm_png"); echo "PNG bytes vs pdftoppm: ${r}x (bar <= 1.15) $(verdict "$r" "<= 1.15")"
echo "load at the end: $(load)"; busy_note

# Peak memory in KiB of our whole process tree for one run (pictures anywhere below $work/o).
peak() {
  rm -rf "$work/o"; mkdir -p "$work/o"
  tree_peak "$cli" pdf2image -q --no-subfolder --dpi 192 -o "$work/o" "$@"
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
  kib=$(peak --format "$@" "$work/big.pdf")
  echo "two 10000 pt pages, $form: $(pictures) picture(s) ($(shape "$work/o")), process tree peak" \
       "$((kib / 1024)) MiB (bar <= 1024) $(verdict "$kib" "<= 1048576")"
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
  kib=$(peak --format "$@" "$work/text.pdf")
  biggest=$(find "$work/o" -type f -print0 | xargs -0 /usr/bin/python3 "$bench_dir/pictures.py" largest)
  r=$(ratio "$((kib * 1024))" "$biggest")
  echo "long picture, 100 pages, $form: $(pictures) picture(s), process tree peak $((kib / 1024)) MiB," \
       "largest picture $((biggest / 1048576)) MiB raw, ratio $r (bar <= 2) $(verdict "$r" "<= 2")"
done
