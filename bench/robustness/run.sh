#!/usr/bin/env bash
# Peak memory (of the whole process tree: the program, its workers and children) and time of
# every module on each broken or odd file of the robustness check, one run per file, against
# the bars: 60 s a file, and 1 GiB for the PDF modules or 2 GiB for
# the picture modules (the program's ImageMagick memory limit is at most 2 GiB; beyond it the
# pixels go to disk).
# Usage: bench/robustness/run.sh   (PICTAVO_CLI names a built pictavo-cli, otherwise the
#        project is built into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../lib.sh"
use_cli
/usr/bin/python3 "$bench_root/tests/cli/check_broken_files.py" --make "$work/in"

missed=0
measure() { # module bar-in-KiB file options...
  local module=$1 bar=$2 file=$3; shift 3
  local out="$work/out/$module"
  rm -rf "$out"; mkdir -p "$out"
  local start end kb result
  start=$(date +%s.%N)
  # a broken file may fail: here the run's result is reported, not hidden
  /usr/bin/python3 "$bench_dir/treepeak.py" "$work/rss" timeout -s KILL 600 "$cli" "$module" --json -q --yes \
    -o "$out" "$@" "$file" > "$work/json" 2>/dev/null < /dev/null || true
  end=$(date +%s.%N)
  kb=$(tail -1 "$work/rss")
  result=$(grep -o '"result":"[a-z]*"' "$work/json" | head -1 | cut -d'"' -f4)
  local seconds; seconds=$(echo "$end - $start" | bc)
  local verdict=ok
  if (( kb > bar )) || (( $(echo "$seconds > 60" | bc) )); then verdict=MISSED; missed=$((missed + 1)); fi
  printf '%-14s %-32s %8d MiB %7.1f s  %-10s %s\n' "$module" "$(basename "$file" | tr '\n' ' ' | cut -c1-32)" \
    $((kb / 1024)) "$seconds" "${result:-none}" "$verdict"
}
echo "$(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
for f in "$work"/in/pdf/*; do
  measure pdf2image $((1 << 20)) "$f" --dpi 192
  measure compresspdf $((1 << 20)) "$f"
done
for f in "$work"/in/img/*; do
  measure compressimage $((2 << 20)) "$f" --format keep
  measure image2pdf $((2 << 20)) "$f"
done
echo "files over a bar: $missed"
