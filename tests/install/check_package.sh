#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it: control fields, the installed
# tree, the desktop entry, the software-centre data and the manual pages; runs the commands from
# the unpacked tree, every module once (the image-to-PDF script, Ghostscript and ImageMagick
# included); then, where this machine allows it (root, a private mount namespace and overlayfs),
# installs it with apt into a throw-away copy of the system, runs every module there and removes
# it again. The real system is never touched. Where apt cannot be tried the test ends as skipped
# (exit 77) after the other checks.
# Usage: check_package.sh BUILD_DIR WITH_WINDOW(0|1)
set -euo pipefail
build=$(realpath "$1")
window=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every module of a pictavo-cli once, on files Ghostscript makes: pages of a PDF, a PDF rewritten
# by Ghostscript, a picture through the image-to-PDF script, and a picture through ImageMagick.
cat >"$work/conversions.sh" <<'EOF'
conversions() {
  local cli=$1 dir=$2
  mkdir -p "$dir"
  gs -q -sDEVICE=pdfwrite -o "$dir/a.pdf" -c showpage &&
    gs -q -sDEVICE=png16m -r36 -o "$dir/b.png" -c showpage || { echo "gs could not make the files"; return 1; }
  export PICTAVO_DATA_DIR="$dir/data"
  "$cli" pdf2image -q --no-subfolder --format png --dpi 48 -o "$dir/pages" "$dir/a.pdf" &&
    [ -s "$dir/pages/a/1.png" ] || { echo "pdf2image made no page picture"; return 1; }
  "$cli" compresspdf -q --no-subfolder -o "$dir/small" "$dir/a.pdf" &&
    [ -s "$dir/small/a.pdf" ] || { echo "compresspdf made no PDF"; return 1; }
  "$cli" image2pdf -q --no-subfolder -o "$dir/pdf" "$dir/b.png" &&
    [ -s "$dir/pdf/b.pdf" ] || { echo "image2pdf made no PDF"; return 1; }
  "$cli" compressimage -q --no-subfolder --format jpg -o "$dir/jpg" "$dir/b.png" &&
    [ -s "$dir/jpg/b.jpg" ] || { echo "compressimage made no JPEG"; return 1; }
}
EOF
. "$work/conversions.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
version=$("$build/src/cli/pictavo-cli" --version | awk '{print $2}')
arch=$(dpkg --print-architecture)
deb="$work/out/pictavo_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack wrote: $(ls "$work/out")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pictavo ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
grep -q '<dev@pictavo.org>' <<<"$(field Maintainer)" || fail "maintainer $(field Maintainer)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
# The platform themes that give the desktop's file dialogs.
for p in qt6-xdgdesktopportal-platformtheme qt6-gtk-platformtheme; do
  grep -qE "(^|, )$p( |,|$)" <<<"$(field Recommends)" || fail "Recommends lacks $p: $(field Recommends)"
done
depends=$(field Depends)
# From dpkg-shlibdeps (the libraries linked) and from the list of what the programs run.
needed=(libc6 libstdc++6 libqt6core6 libpoppler126 "libmagick++-6.q16-8"
        ghostscript poppler-data python3 python3-img2pdf python3-pil fonts-noto-cjk)
[ "$window" = 1 ] && needed+=(libqt6widgets6 qt6-qpa-plugins)
for p in "${needed[@]}"; do
  grep -qE "(^|, )${p//+/\\+}( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done

# The tree: everything under /usr, owned by root.
dpkg-deb -c "$deb" >"$work/list"
others=$(awk '$2 != "root/root"' "$work/list")
[ -z "$others" ] || fail "files not owned by root: $others"
outside=$(awk '$6 != "./" && $6 !~ /^\.\/usr\//' "$work/list")
[ -z "$outside" ] || fail "files outside /usr: $outside"
expected=(usr/bin/pictavo-cli usr/bin/pictavo-shell usr/libexec/pictavo/pictavo-cli-pdf2image
          usr/libexec/pictavo/pys/img2pdf.py usr/share/applications/pictavo.desktop
          usr/share/icons/hicolor/scalable/apps/pictavo.svg
          usr/share/nautilus-python/extensions/pictavo_menu.py usr/share/kio/servicemenus
          usr/share/man/man1/pictavo-cli.1.gz usr/share/man/man1/pictavo-shell.1.gz
          usr/share/bash-completion/completions/pictavo-cli)
[ "$window" = 1 ] && expected+=(usr/bin/pictavo usr/libexec/pictavo/TovrikSetupLoading usr/libexec/pictavo/pictavo-shell-message
                                usr/share/man/man1/pictavo.1.gz usr/share/metainfo/org.pictavo.Pictavo.metainfo.xml
                                usr/libexec/pictavo/help/zh/index.html usr/libexec/pictavo/help/en/failures.html)
for f in "${expected[@]}"; do
  grep -q " \./$f" "$work/list" || fail "the package lacks /$f"
done

# Unpacked: the data files validate, the commands run from the tree.
root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/pictavo.desktop" || fail "desktop entry does not validate"
grep -q '^Exec=/usr/bin/pictavo-shell ' "$root/usr/share/applications/pictavo.desktop" ||
  fail "the desktop entry does not call the installed helper"
if [ "$window" = 1 ]; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.pictavo.Pictavo.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log" >&2; fail "the AppStream data does not validate"; }
fi
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
grep -q 'compressimage' <<<"$(zcat "$root/usr/share/man/man1/pictavo-cli.1.gz")" || fail "pictavo-cli(1) lacks the modules"
[ "$("$root/usr/bin/pictavo-cli" --version)" = "pictavo-cli $version" ] || fail "the unpacked pictavo-cli gives no version"
grep -q "PDF转图片" <<<"$(PICTAVO_LANG=zh_CN "$root/usr/bin/pictavo-shell" menu /nowhere/a.pdf)" || fail "the unpacked helper gives no PDF entries"
grep -q "PDF to Image" <<<"$(PICTAVO_LANG=en_US "$root/usr/bin/pictavo-shell" menu /nowhere/a.pdf)" ||
  fail "the unpacked helper gives no English entries"
why=$(conversions "$root/usr/bin/pictavo-cli" "$work/unpacked") || fail "the unpacked pictavo-cli: $why"
if [ "$window" = 1 ]; then
  missing=$(ldd "$root/usr/libexec/pictavo/pictavo" | grep 'not found' || true)
  [ -z "$missing" ] || fail "the window program lacks libraries: $missing"
fi

# Installed with apt into a throw-away copy of this system: an overlay over / in a private
# mount namespace, with the real root as its read-only lower layer.
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null || ! grep -qw overlay /proc/filesystems; then
  echo "SKIP: installing with apt needs root, mount namespaces and overlayfs; checked the unpacked tree only"
  exit 77
fi
cat >"$work/inside.sh" <<'EOF'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin
apt-get install -y -qq "$1" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log >&2; fail "apt install"; }
commands=(pictavo-cli pictavo-shell)
[ "$2" = 1 ] && commands+=(pictavo)
for c in "${commands[@]}"; do
  [ "$(command -v "$c")" = "/usr/bin/$c" ] || fail "$c is not on PATH after apt install"
done
grep -q '^pictavo-cli ' <<<"$(pictavo-cli --version)" || fail "pictavo-cli --version"
grep -q "PDF转图片" <<<"$(PICTAVO_LANG=zh_CN pictavo-shell menu /nowhere/a.pdf)" || fail "pictavo-shell menu"
. /tmp/conversions.sh
why=$(conversions pictavo-cli /tmp/pkgwork) || fail "the installed pictavo-cli: $why"
dpkg -L pictavo >/tmp/owned
apt-get remove -y -qq pictavo >/tmp/apt.log 2>&1 || { cat /tmp/apt.log >&2; fail "apt remove"; }
while read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then fail "$f is left after apt remove"; fi
done </tmp/owned
hash -r
if command -v pictavo-cli >/dev/null; then fail "pictavo-cli is still on PATH"; fi
echo "apt installed, ran and removed the package"
EOF
unshare -m --propagation private bash -s "$work" "$window" "$deb" <<'EOF'
set -euo pipefail
work=$1
mkdir -p "$work/overlay"
mount -t tmpfs tmpfs "$work/overlay"
mkdir -p "$work/overlay/upper" "$work/overlay/work" "$work/overlay/root"
sys="$work/overlay/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/overlay/upper,workdir=$work/overlay/work" "$sys"
mount --bind /proc "$sys/proc"
mount --rbind /dev "$sys/dev"
mount -t tmpfs tmpfs "$sys/tmp"
mount -t tmpfs tmpfs "$sys/run"
mkdir -p "$sys/run/lock"
cp "$3" "$work/inside.sh" "$work/conversions.sh" "$sys/tmp/"
chroot "$sys" bash /tmp/inside.sh "/tmp/$(basename "$3")" "$2"
EOF
echo "package complete: $(basename "$deb")"
