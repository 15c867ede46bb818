# shellcheck shell=bash
# Shared by the bench scripts (sourced after `set -euo pipefail`). The script sets `work`, its
# scratch folder, before calling anything here.
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bench_root=$(cd "$bench_dir/.." && pwd)
cores=$(nproc)

# Sets `cli`: PICTAVO_CLI names a built pictavo-cli; otherwise the project is built into build/.
# Settings and journals go to the scratch folder, never to the user's.
use_cli() {
  if [ -z "${PICTAVO_CLI:-}" ]; then bash "$bench_root/scripts/build" >/dev/null; fi
  cli=${PICTAVO_CLI:-$bench_root/build/src/cli/pictavo-cli}
  export PICTAVO_DATA_DIR=$work/data
}

load() { cut -d' ' -f1 /proc/loadavg; }

# Said at the end of a benchmark run on a machine that others keep busy.
busy_note() {
  if (( $(echo "$(load) > $cores" | bc -l) )); then
    echo "note: load $(load) on $cores cores: the wall times are inflated and ratios between a program using" \
         "all cores and one using one are skewed; the processor times are the steadier figures"
  fi
}

# Best of three runs of a command: "WALL CPU" in seconds, start-up included, CPU being the
# processor time of the best run's whole process tree (user and system). "$work/o" is emptied
# before each run and holds the last run's outputs afterwards. A failed run stops the
# benchmark: it never counts as a fast one.
best() {
  local b=999999 bc=0 t c s e
  for _ in 1 2 3; do
    rm -rf "$work/o"; mkdir -p "$work/o"
    s=$(date +%s.%N)
    if ! ( "$@" >"$work/run.log" 2>&1 || exit; times >"$work/times" ); then
      echo "failed, so not timed: $*" >&2
      tail -5 "$work/run.log" >&2
      return 1
    fi
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    # `times`: the shell's own user and system time, then its children's, as 0m1.234s
    c=$(tr 'ms' '  ' <"$work/times" | awk '{ c += $1 * 60 + $2 + $3 * 60 + $4 } END { print c }')
    if (( $(echo "$t < $b" | bc -l) )); then b=$t; bc=$c; fi
  done
  echo "$b $bc"
}

# Runs the command once per page range, the ranges spread over one process per core, all at
# once; "{first}" and "{last}" in its arguments stand for each range's bounds. Fails when any
# of the processes fails.
split_pages() { # pages command...
  local pages=$1; shift
  local per=$(( (pages + cores - 1) / cores )) first last a args pids=() failed=0
  for (( first = 1; first <= pages; first += per )); do
    last=$(( first + per - 1 < pages ? first + per - 1 : pages ))
    args=()
    for a in "$@"; do a=${a//\{first\}/$first}; args+=("${a//\{last\}/$last}"); done
    "${args[@]}" & pids+=($!)
  done
  for a in "${pids[@]}"; do wait "$a" || failed=1; done
  return $failed
}

# Runs the command once per file, as many at once as there are cores; "{in}" in its arguments
# stands for the file and "{out}" for the file's name in "$work/o". Fails when any run fails.
split_files() { # command... -- files...
  local cmd=() f a
  while [ "$1" != "--" ]; do cmd+=("$1"); shift; done
  shift
  for f in "$@"; do
    for a in "${cmd[@]}"; do a=${a//\{in\}/$f}; printf '%s\0' "${a//\{out\}/$work/o/$(basename "$f")}"; done
  done | xargs -0 -n "${#cmd[@]}" -P "$cores" sh -c 'exec "$@"' sh
}

# "N pictures: WxH*k ..." of the pictures anywhere below a folder.
shape() { /usr/bin/python3 "$bench_dir/pictures.py" shape "$1"; }

# Stops the benchmark unless the peer's outputs in "$work/o" have the count and pixel sizes of
# ours: only the same work compares.
same_shape() { # peer-name our-shape
  local got; got=$(shape "$work/o")
  if [ "$got" != "$2" ]; then
    echo "$1 made other pictures than ours: $got; ours: $2" >&2
    return 1
  fi
}

bytes() { du -cb "$work/o" | tail -1 | cut -f1; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
verdict() { if (( $(echo "$1 $2" | bc -l) )); then echo ok; else echo MISSED; fi; }

# Peak memory in KiB of the whole process tree of one run (the program, its threads, workers
# and children); the command's output goes to "$work/o" as the caller says. Fails with the run.
tree_peak() { # command...
  /usr/bin/python3 "$bench_dir/treepeak.py" "$work/peak" "$@" >"$work/run.log" 2>&1 || {
    echo "failed: $*" >&2; tail -5 "$work/run.log" >&2; return 1; }
  cat "$work/peak"
}

# Real photos for the picture benchmarks: the camera photos of two Debian wallpaper packages
# (1.4 to 16 megapixels, two of them portrait), downloaded once into PICTAVO_BENCH_CACHE (default
# build/bench-cache) and unpacked into the scratch folder; the first COUNT by name are copied
# into DEST. Never commit them.
real_photos() { # dest count
  local cache=${PICTAVO_BENCH_CACHE:-$bench_root/build/bench-cache} dest=$1 count=$2 p deb
  mkdir -p "$cache" "$work/photos-all" "$dest"
  for p in lomiri-wallpapers-16.04 mate-backgrounds; do
    deb=$(find "$cache" -maxdepth 1 -name "${p}_*.deb" | head -1)
    if [ -z "$deb" ]; then
      (cd "$cache" && apt-get download "$p" >/dev/null 2>&1) ||
        { echo "cannot download $p (apt-get update first?)" >&2; return 1; }
      deb=$(find "$cache" -maxdepth 1 -name "${p}_*.deb" | head -1)
    fi
    dpkg-deb -x "$deb" "$work/photos-all/$p"
  done
  find "$work/photos-all/lomiri-wallpapers-16.04/usr/share/backgrounds" \
       "$work/photos-all/mate-backgrounds/usr/share/backgrounds/mate/nature" -name '*.jpg' |
    LC_ALL=C sort | head -n "$count" | while read -r p; do cp "$p" "$dest/"; done
  [ "$(ls "$dest" | wc -l)" -eq "$count" ] || { echo "fewer than $count photos" >&2; return 1; }
}
