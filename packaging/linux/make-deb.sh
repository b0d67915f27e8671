#!/usr/bin/env bash
# Makes the Debian package of a build from what `cmake --install` puts in its install tree:
#   make-deb.sh BUILD_DIR OUT_DIR   ->  OUT_DIR/brevora-tasks_<version>_<arch>.deb
# The package's files are the install tree under /usr, with a marker saying the package manager
# owns them (so the updater never swaps them) instead of the install-root marker of a folder the
# updater may replace; the copyright file, a changelog and a manual page beside them. Depends is
# computed from the executable's libraries by dpkg-shlibdeps; the other fields come from the
# build's settings (deb-settings.env). Prints the package's path last.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
die() { printf 'make-deb: %s\n' "$*" >&2; exit 1; }

[ $# -eq 2 ] || die "usage: make-deb.sh BUILD_DIR OUT_DIR"
build_dir="$(cd "$1" && pwd)"
mkdir -p "$2"
out_dir="$(cd "$2" && pwd)"
settings="$build_dir/packaging/linux/deb-settings.env"
[ -f "$settings" ] || die "$settings is missing: configure the build first"
# shellcheck source=/dev/null
. "$settings"
for tool in dpkg-deb dpkg-shlibdeps strip gzip; do
  command -v "$tool" >/dev/null || die "$tool is not installed (Debian packages dpkg-dev, binutils)"
done

arch="$(dpkg --print-architecture)"
deb="$out_dir/${PACKAGE_NAME}_${PACKAGE_VERSION}_${arch}.deb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
usr="$root/usr"

cmake --install "$build_dir" --prefix "$usr" >/dev/null
[ -x "$usr/bin/$PACKAGE_NAME" ] || die "the install tree has no bin/$PACKAGE_NAME"
rm "$usr/share/brevora-tasks/install-root"
printf 'Installed by the Debian package %s; updates come through the system'"'"'s package manager.\n' \
  "$PACKAGE_NAME" > "$usr/share/brevora-tasks/package-managed"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$usr/bin/$PACKAGE_NAME"

doc="$usr/share/doc/$PACKAGE_NAME"
mkdir -p "$doc" "$usr/share/man/man1"
cp "$here/copyright" "$doc/copyright"
date_rfc2822="$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")"
printf '%s (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$PACKAGE_NAME" "$PACKAGE_VERSION" "$PACKAGE_VERSION" "$PACKAGE_MAINTAINER" "$date_rfc2822" |
  gzip -9n > "$doc/changelog.gz"
gzip -9n < "$here/brevora-tasks.1" > "$usr/share/man/man1/$PACKAGE_NAME.1.gz"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$usr/bin/$PACKAGE_NAME"

# dpkg-shlibdeps reads a source package's control file; it only needs one to exist.
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$PACKAGE_NAME" "$PACKAGE_NAME" \
  > "$work/debian/control"
depends="$(cd "$work" && dpkg-shlibdeps -O -e"root/usr/bin/$PACKAGE_NAME" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || die "dpkg-shlibdeps found no dependencies for $PACKAGE_NAME"

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
installed_size="$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)"
cat > "$root/DEBIAN/control" <<CONTROL
Package: $PACKAGE_NAME
Version: $PACKAGE_VERSION
Architecture: $arch
Maintainer: $PACKAGE_MAINTAINER
Installed-Size: $installed_size
Depends: $depends
Section: $PACKAGE_SECTION
Priority: $PACKAGE_PRIORITY
Homepage: $PACKAGE_HOMEPAGE
Description: Brevora tasks, quick add and agent cockpit in the tray
 A desktop companion for the Brevora work-management service. It lives in
 the tray and keeps your own tasks at hand, grouped by due date and usable
 offline; Ctrl+Shift+Space opens a quick-add window that turns one line into
 a task. An agent cockpit follows the tasks delegated to the service's AI
 agents, with desktop notifications, daily reminders and a weekly recap.
 .
 Updates to this package come through the system's package manager.
CONTROL
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb.tmp" >/dev/null
mv "$deb.tmp" "$deb"
echo "$deb"
