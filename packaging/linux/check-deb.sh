#!/usr/bin/env bash
# Makes the Debian package of a build (what the build installs; no second build) and checks it:
# its control fields against the build's settings, Depends from the linked libraries, its file
# list, the package-managed marker in place of the install-root one, lintian with no error, and
# that apt would install it here.
#   check-deb.sh BUILD_DIR [OUT_DIR]   (OUT_DIR keeps the package; default a throw-away folder)
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="${2:-$work/out}"
fail() { printf 'check-deb: %s\n' "$*" >&2; exit 1; }

# shellcheck source=/dev/null
. "$build_dir/packaging/linux/deb-settings.env"
deb="$("$here/make-deb.sh" "$build_dir" "$out" | tail -1)"
[ "$(basename "$deb")" = "brevora-tasks_${PACKAGE_VERSION}_amd64.deb" ] ||
  fail "unexpected package name: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', expected '$2'"
}
expect_field Package brevora-tasks
expect_field Version "$PACKAGE_VERSION"
expect_field Architecture amd64
expect_field Maintainer "$PACKAGE_MAINTAINER"
expect_field Section "$PACKAGE_SECTION"
expect_field Priority "$PACKAGE_PRIORITY"
expect_field Homepage "$PACKAGE_HOMEPAGE"
[[ "$(field Installed-Size)" =~ ^[0-9]+$ ]] || fail "Installed-Size is not a number"
depends="$(field Depends)"
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libsecret-1-0 libcurl4 libsodium23 libc6; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

expected="./usr/bin/brevora-tasks
./usr/share/applications/com.brevora.tasks.desktop
./usr/share/brevora-tasks/package-managed
./usr/share/doc/brevora-tasks/changelog.gz
./usr/share/doc/brevora-tasks/copyright"
for size in 128 16 24 256 32 48 512 64; do
  expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/com.brevora.tasks.png"
done
expected+="
./usr/share/icons/hicolor/scalable/apps/com.brevora.tasks.svg
./usr/share/man/man1/brevora-tasks.1.gz
./usr/share/metainfo/com.brevora.tasks.metainfo.xml"
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
[ "$files" = "$(sort <<<"$expected")" ] || fail "unexpected file list:
$files"
# Owned by root, executable only where it should be.
dpkg-deb -c "$deb" | awk '$2 != "root/root" {exit 1}' || fail "a file is not owned by root"
dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/brevora-tasks" && $1 != "-rwxr-xr-x" {exit 1}' ||
  fail "the executable is not mode 0755"

dpkg-deb -x "$deb" "$work/x"
file "$work/x/usr/bin/brevora-tasks" | grep -q ', stripped' || fail "the executable is not stripped"
for size in 16 48 256 512; do
  png="$work/x/usr/share/icons/hicolor/${size}x${size}/apps/com.brevora.tasks.png"
  [ "$(file -b "$png" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] ||
    fail "the ${size}px icon is $(file -b "$png")"
done
desktop-file-validate "$work/x/usr/share/applications/com.brevora.tasks.desktop"

lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" |
  tee "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; fi

# apt resolves its dependencies from what is installed here and would install it.
apt-get install --simulate -q "$deb" 2>/dev/null | grep -qE '^Inst brevora-tasks |brevora-tasks is already the newest' ||
  fail "apt would not install $deb"
echo "package ok: $deb ($(field Installed-Size) KiB installed, $(stat -c %s "$deb") bytes)"
