#!/usr/bin/env bash
# What each file costs beside its own work, the figures that running conversions in separate
# worker processes must keep:
#  - 1,000 small pictures (64 x 64 PNG) at strength 0 (bar: 1.1x today's in-process engine at most);
#  - adding 500 one-page PDFs to a list, which reads each file's page count (bar: 10 ms a file),
#    and converting them, one picture each;
#  - 20 pages of a real text manual to JPG at 192 dpi (a worker's start must stay within 5 % of it).
# Every run must succeed and make the pictures asked for. PICTAVO_BASELINE_CLI names another
# build of pictavo-cli (today's, for instance) to time beside ours, with the ratios printed.
# Usage: bench/overhead/run.sh [PDF]   (default: R's "An Introduction to R" from r-doc-pdf;
#        PICTAVO_CLI names a built pictavo-cli, otherwise the project is built into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
manual=${1:-/usr/share/doc/r-doc-pdf/manual/R-intro.pdf}
[ -f "$manual" ] || manual=$(dpkg -L r-doc-pdf 2>/dev/null | grep '/R-intro.pdf$' | head -1)
[ -f "$manual" ] || { echo "no manual: install r-doc-pdf or pass a PDF" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../lib.sh"
use_cli
clis=("$cli")
[ -n "${PICTAVO_BASELINE_CLI:-}" ] && clis+=("$PICTAVO_BASELINE_CLI")

/usr/bin/python3 "$here/make_inputs.py" "$work/pictures" 1000 "$work/pdfs" 500
# The list is made, then the output folder cannot be made (it would sit under a file) and,
# with no terminal to ask, nothing is converted: the run costs the listing alone.
touch "$work/file"
listing() { # cli files...
  local c=$1 status=0; shift
  "$c" pdf2image -o "$work/file/out" "$@" </dev/null >"$work/list.log" 2>&1 || status=$?
  [ "$status" -eq 1 ] && grep -q "output folder was not accepted" "$work/list.log" &&
    grep -q ", 0 refused$" "$work/list.log"  # every file was listed
}
one() { find "$work/pdfs" -name '*.pdf' | sort | head -1; }

echo "$cores cores, load $(load)"
declare -A t
for i in "${!clis[@]}"; do
  c=${clis[$i]}
  echo "== $c"
  r=$(best "$c" compressimage -q --no-subfolder --format keep --mode fast --strength 0 -o "$work/o" "$work/pictures")
  same_shape "$c" "1000 pictures: 64x64*1000"; t[$i,small]=${r% *}; t[$i,small_cpu]=${r#* }
  printf '  1,000 pictures 64x64 PNG, strength 0: %6.2f s (%.2f ms a picture), CPU %6.2f s\n' "${r% *}" "${r% *}" "${r#* }"

  r=$(best listing "$c" "$work/pdfs"); r1=$(best listing "$c" "$(one)"); t[$i,list]=${r% *}
  x=$(echo "(${r% *} - ${r1% *}) * 1000 / 499" | bc -l)
  printf '  adding 500 PDFs: %6.2f s, %5.2f ms a file (CPU %.2f ms); past the start-up (one file: %.2f s) %5.2f ms a file (bar 10) %s\n' \
    "${r% *}" "$(echo "${r% *} * 1000 / 500" | bc -l)" "$(echo "${r#* } * 1000 / 500" | bc -l)" "${r1% *}" "$x" \
    "$(verdict "$x" "<= 10")"

  r=$(best "$c" pdf2image -q --no-subfolder --format jpg --dpi 72 -o "$work/o" "$work/pdfs")
  same_shape "$c" "500 pictures: 612x792*500"; t[$i,pdfs]=${r% *}
  printf '  500 one-page PDFs to JPG at 72 dpi: %6.2f s, %5.2f ms a file, CPU %6.2f s\n' \
    "${r% *}" "$(echo "${r% *} * 1000 / 500" | bc -l)" "${r#* }"

  r=$(best "$c" pdf2image -q --no-subfolder --format jpg --dpi 192 --pages 1-20 -o "$work/o" "$manual")
  [ "$(find "$work/o" -type f | wc -l)" -eq 20 ] || { echo "$c: not 20 pictures" >&2; exit 1; }
  t[$i,pages]=${r% *}; t[$i,pages_cpu]=${r#* }
  printf '  20 pages of %s to JPG at 192 dpi: %6.2f s, CPU %6.2f s; 5 %% of it, the most a worker start may take: %.0f ms\n' \
    "$(basename "$manual")" "${r% *}" "${r#* }" "$(echo "${r% *} * 50" | bc -l)"
done
if [ ${#clis[@]} -eq 2 ]; then
  # on a busy machine the processor times are the steadier figures
  for k in small small_cpu list pdfs pages pages_cpu; do
    echo "$k: $(ratio "${t[0,$k]}" "${t[1,$k]}")x the baseline's time"
  done
  x=$(ratio "${t[0,small]}" "${t[1,small]}"); echo "1,000 small pictures: ${x}x (bar <= 1.1) $(verdict "$x" "<= 1.1")"
fi
echo "load at the end: $(load)"; busy_note
