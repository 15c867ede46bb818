#!/usr/bin/env bash
# Asks the generated bash completion of pictavo-cli what it offers, as bash would after a Tab,
# with the bash-completion library it relies on.
# Usage: check_completion.sh COMPLETION_FILE
set -uo pipefail
library=/usr/share/bash-completion/bash_completion
[ -f "$library" ] || { echo "FAIL: bash-completion is not installed ($library)" >&2; exit 1; }
# shellcheck disable=SC1090
source "$library"
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/outdir" && touch "$work/outfile" && cd "$work"

# The offers for the command line given, the last word being the one completed; sorted.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _pictavo_cli pictavo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

failed=0
check() {
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$*' offers '$got', expected '$expected'" >&2
    failed=1
  fi
}
check "--help --version compressimage compresspdf image2pdf pdf2image" pictavo-cli ""
check "compressimage compresspdf" pictavo-cli comp
check "bmp jpg png" pictavo-cli pdf2image --format ""
check "bmp jpg keep png" pictavo-cli compressimage --format ""
check "fast pixel ratio size" pictavo-cli compressimage --mode ""
check "0 1 2" pictavo-cli compressimage --strength ""
check "high low medium" pictavo-cli compresspdf --level ""
check "--level" pictavo-cli compresspdf --le
check "--single --subfolder" pictavo-cli image2pdf --s
check "" pictavo-cli pdf2image --dpi ""
check "" pictavo-cli pdf2image --pages ""
check "outdir" pictavo-cli pdf2image -o out
check "outdir outfile" pictavo-cli pdf2image out
exit $failed
