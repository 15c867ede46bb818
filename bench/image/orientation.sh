#!/usr/bin/env bash
# Times our command line's picture compression at strength 0 on phone-like photos stored
# sideways (EXIF orientation 6) against the same photos stored upright (orientation 1), and
# prints the ratio (bar: 1.15 or less). Both sets hold the same JPEG data; only the orientation
# tag differs, so the difference is what turning the picture upright costs.
# Usage: bench/image/orientation.sh [COUNT]   (default 20 photos of 3264x2448, 4:2:0; builds the project into build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
count=${1:-20}
convert=/usr/bin/convert
identify=/usr/bin/identify
width=3264
height=2448
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# PICTAVO_CLI names an already built pictavo-cli; otherwise the project is built first.
if [ -z "${PICTAVO_CLI:-}" ]; then bash "$root/scripts/build" >/dev/null; fi
cli=${PICTAVO_CLI:-$root/build/src/cli/pictavo-cli}
export PICTAVO_DATA_DIR=$work/data

# An EXIF block holding only the orientation, as the segment right after the start of image.
exif_segment() {
  printf '\xff\xe1\x00\x22Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0'
  printf "\\x0$1"
  printf '\0\0\0\0\0\0\0'
}
with_orientation() {  # source target orientation
  { head -c 2 "$1"; exif_segment "$3"; tail -c +3 "$1"; } >"$2"
}

# Seeded photo-like pictures as phones store them (4:2:0, quality 92), kept between runs.
photos=${PICTAVO_BENCH_PHONE_PHOTOS:-$root/build/bench-phone-photos-$count}
if [ ! -f "$photos.done" ]; then
  rm -rf "$photos"; mkdir -p "$photos/plain" "$photos/o1" "$photos/o6"
  seq 1 "$count" | xargs -P "$(nproc)" -I{} "$convert" -seed {} -size ${width}x$height plasma:fractal \
    -blur 0x2 -attenuate 0.4 +noise Gaussian -sampling-factor 2x2 -quality 92 "$photos/plain/photo_{}.jpg"
  for f in "$photos"/plain/*.jpg; do
    with_orientation "$f" "$photos/o1/$(basename "$f")" 1
    with_orientation "$f" "$photos/o6/$(basename "$f")" 6
  done
  touch "$photos.done"  # beside the folder: the folder holds only photos
fi

. "$here/../lib.sh"
ours() { "$cli" compressimage -q --no-subfolder --format keep --mode fast --strength 0 -o "$work/o" "$1"; }
# Every photo written, shown the given way up.
check() {
  local n size
  n=$(ls "$work"/o/*.jpg | wc -l)
  size=$("$identify" -format '%wx%h' "$(ls "$work"/o/*.jpg | head -1)")
  if [ "$n" -ne "$count" ] || [ "$size" != "$1" ]; then
    echo "wrong outputs: $n of $count, $size instead of $1" >&2; exit 1
  fi
}
# Processor time (user and system, of every process it waited for) of the least costly of three
# runs: steadier than the wall clock on a machine shared with other work.
children_seconds() {  # into $spent; `times` in this shell, not a subshell, sees its children
  times >"$work/times"
  spent=$(tail -1 "$work/times" | sed 's/m/*60+/g; s/s//g; s/ /+/' | bc -l)
}
cpu() {
  local b=999999 s t spent
  for _ in 1 2 3; do
    rm -rf "$work/o"; mkdir -p "$work/o"
    children_seconds; s=$spent
    "$@" >/dev/null 2>&1
    children_seconds; t=$(echo "$spent - $s" | bc -l)
    if (( $(echo "$t < $b" | bc -l) )); then b=$t; fi
  done
  echo "$b"
}
t_up=$(best ours "$photos/o1"); check ${width}x$height
t_side=$(best ours "$photos/o6"); check ${height}x$width
c_up=$(cpu ours "$photos/o1")
c_side=$(cpu ours "$photos/o6")

echo "input: $count photos ${width}x$height, 4:2:0; $(nproc) cores"
printf '%-38s %9s %13s\n' "" "seconds" "processor s"
printf '%-38s %9.2f %13.2f\n' "orientation 1 (upright), strength 0" "$t_up" "$c_up"
printf '%-38s %9.2f %13.2f\n' "orientation 6 (sideways), strength 0" "$t_side" "$c_side"
echo "orientation 6 / upright: $(echo "scale=2; $t_side / $t_up" | bc -l) (bar 1.15)," \
  "processor time $(echo "scale=2; $c_side / $c_up" | bc -l)"
