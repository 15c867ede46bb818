#!/usr/bin/env bash
# Runs the README's scale-out commands as written, on this machine only: the GNU parallel
# pipeline with `:` as its one host, and the Slurm job array through a stand-in for sbatch that
# runs the array's tasks here. Both must give one JSON line per file, every output on disk.
# Usage: check_scaleout.sh BUILD_DIR README
set -euo pipefail
build=$(realpath "$1")
readme=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export PATH="$build/src/cli:$PATH" PICTAVO_DATA_DIR="$work/data" HOME="$work/home"
mkdir -p "$HOME"

# The indented README lines from the one matching $1 to the one matching $2.
block() {
  awk -v from="$1" -v to="$2" '
    index($0, from) == 5 { on = 1 }
    on { print substr($0, 5) }
    on && index($0, to) { exit }' "$readme"
}
parallel_block=$(block 'find "$in" -type f -name' '> results.jsonl')
slurm_block=$(block 'find "$in" -type f -name '"'"'*.pdf'"'"' | split' '> results.jsonl')
grep -q -- '--sshlogin "$hosts"' <<<"$parallel_block" || fail "no parallel command in the README: $parallel_block"
grep -q 'sbatch' <<<"$slurm_block" || fail "no Slurm command in the README: $slurm_block"

# 41 good PDFs and a damaged one: three chunks of 20, 20 and 2.
in="$work/in"
mkdir -p "$in"
gs -q -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=200 -dDEVICEHEIGHTPOINTS=300 -o "$in/p00.pdf" -c showpage
for i in $(seq -w 1 40); do cp "$in/p00.pdf" "$in/p$i.pdf"; done
printf '%%PDF-1.4\nnot really\n' >"$in/damaged.pdf"

# One line per file, the damaged one failed or refused, the rest succeeded with their
# outputs on disk.
check_results() {
  python3 - "$1" "$in" <<'PY'
import json, os, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
sources = sorted(os.path.join(sys.argv[2], f) for f in os.listdir(sys.argv[2]))
got = sorted(l["source"] for l in lines)
if got != sources:
    sys.exit(f"FAIL: results for {len(got)} files, expected {len(sources)}: {got}")
for l in lines:
    bad = l["source"].endswith("damaged.pdf")
    if bad != (l["result"] != "succeeded"):
        sys.exit(f"FAIL: {l}")
    for o in l.get("outputs", []):
        # A page folder or a file, never empty.
        full = os.listdir(o) if os.path.isdir(o) else os.path.isfile(o) and os.path.getsize(o) > 0
        if not full:
            sys.exit(f"FAIL: output {o} of {l['source']} is missing or empty")
    if not bad and not l["outputs"]:
        sys.exit(f"FAIL: no outputs for {l}")
PY
}

# GNU parallel, this machine as its only host; run as a user would, without pipefail.
mkdir -p "$work/p" && cd "$work/p"
hosts=: out="$work/p/out"
( set +e +o pipefail; eval "$parallel_block" ) || fail "the parallel pipeline failed"
check_results results.jsonl
chunks=$(tail -n +2 jobs.log | wc -l)
[ "$chunks" = 3 ] || fail "$chunks chunks in jobs.log, expected 3: $(cat jobs.log)"
# The chunk with the damaged file ends with 1, the others with 0.
statuses=$(tail -n +2 jobs.log | awk -F'\t' '{print $7}' | sort | tr '\n' ' ')
[ "$statuses" = "0 0 1 " ] || fail "chunk exit statuses $statuses"
counts=$(eval "$(block 'grep -o' 'uniq -c')")
grep -q '41 "result":"succeeded"' <<<"$counts" || fail "the count gives: $counts"

# The Slurm job array, through a stand-in for sbatch that runs every task of the array here
# with SLURM_ARRAY_TASK_ID set and its output where --output and --error say.
sbatch() {
  local array="" output="" error="" wrap=""
  for a in "$@"; do
    case $a in
      --array=*) array=${a#--array=} ;;
      --output=*) output=${a#--output=} ;;
      --error=*) error=${a#--error=} ;;
      --wrap=*) wrap=${a#--wrap=} ;;
      --wait) ;;
      *) fail "the stand-in for sbatch does not know $a" ;;
    esac
  done
  for id in $(seq "${array%-*}" "${array#*-}"); do
    SLURM_ARRAY_TASK_ID=$id sh -c "$wrap" >"${output//%a/$id}" 2>"${error//%a/$id}" || true
  done
}
mkdir -p "$work/s" && cd "$work/s"
out="$work/s/out"
( set +e +o pipefail; eval "$slurm_block" ) || fail "the Slurm commands failed"
check_results results.jsonl
echo "scale-out recipes complete"
