# Shared by the bench scripts (sourced). `work` is the script's scratch folder.

# best of three wall-clock runs of a command, in seconds; "$work/o" is emptied before each
best() {
  local b=999999 t s e
  for _ in 1 2 3; do
    rm -rf "$work/o"; mkdir -p "$work/o"
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if (( $(echo "$t < $b" | bc -l) )); then b=$t; fi
  done
  echo "$b"
}
