#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what the desktop needs: the commands in
# bin lead to the programs, the programs find the files they expect beside them, and the menu
# helper, the command line and (when built) the window program run from there.
# Usage: check_install.sh BUILD_DIR WITH_WINDOW(0|1)
set -euo pipefail
build=$1
window=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

commands=(pictavo-shell pictavo-cli)
[ "$window" = 1 ] && commands+=(pictavo)
for c in "${commands[@]}"; do
  [ -x "$prefix/bin/$c" ] || fail "bin/$c does not lead to a program"
done
[ -f "$prefix/libexec/pictavo/pys/img2pdf.py" ] || fail "the image-to-PDF script is not beside the programs"
if [ "$window" = 1 ]; then
  [ -x "$prefix/libexec/pictavo/TovrikSetupLoading" ] || fail "the loading screen is not beside the program"
  [ -f "$prefix/share/applications/pictavo.desktop" ] || fail "no desktop entry"
  for page in index image failures; do
    for lang in zh en; do
      [ -f "$prefix/libexec/pictavo/help/$lang/$page.html" ] || fail "the help page $lang/$page.html is not beside the program"
    done
  done
fi

# The adapters call the helper through bin; the helper answers from there.
grep -q "Exec=$prefix/bin/pictavo-shell" "$prefix/share/applications/pictavo.desktop" ||
  fail "the desktop entry does not call the installed helper"
menu=$(PICTAVO_LANG=zh_CN "$prefix/bin/pictavo-shell" menu /nowhere/a.pdf)
echo "$menu" | grep -q "PDF转图片" || fail "the installed helper gives no PDF entries: $menu"

# The command line finds the script beside itself through the link in bin.
work="$prefix/work"
mkdir -p "$work"
python3 - "$work/a.png" <<'PY'
import struct, sys, zlib
w, h = 4, 3
raw = b"".join(b"\x00" + b"\x80\x40\x20" * w for _ in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
PICTAVO_DATA_DIR="$work/data" "$prefix/bin/pictavo-cli" image2pdf -q --no-subfolder -o "$work/out" "$work/a.png" ||
  fail "the installed command line could not make a PDF"
[ -s "$work/out/a.pdf" ] || fail "no PDF from the installed command line"
echo "installation complete"
