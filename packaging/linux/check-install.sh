#!/usr/bin/env bash
# Installs a build into a throw-away prefix and checks the relocatable tree the update channel
# swaps: the executable, the desktop entry, the icons (scalable and the PNG sizes), the metainfo
# and the install-root marker, all valid, nothing else outside share/ and bin/.
set -euo pipefail
export LC_ALL=C
build_dir="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
expected="bin/brevora-tasks
share/applications/com.brevora.tasks.desktop
share/brevora-tasks/install-root"
for size in 128 16 24 256 32 48 512 64; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/com.brevora.tasks.png"
done
expected+="
share/icons/hicolor/scalable/apps/com.brevora.tasks.svg
share/metainfo/com.brevora.tasks.metainfo.xml"
actual="$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"
if [ "$actual" != "$expected" ]; then
  printf 'unexpected install tree:\n%s\n' "$actual" >&2
  exit 1
fi
# The marker lists exactly the installed files (the updater replaces only such a folder).
listed="$(sort "$prefix/share/brevora-tasks/install-root")"
if [ "$listed" != "$expected" ]; then
  printf 'the install-root marker does not list the install tree:\n%s\n' "$listed" >&2
  exit 1
fi
[ -x "$prefix/bin/brevora-tasks" ] || { echo "bin/brevora-tasks is not executable" >&2; exit 1; }
# Relocatable: no build-tree paths baked into the executable's run path.
if readelf -d "$prefix/bin/brevora-tasks" | grep -E 'RPATH|RUNPATH' | grep -q "$build_dir"; then
  echo "the executable's run path points into the build tree" >&2
  exit 1
fi
desktop-file-validate "$prefix/share/applications/com.brevora.tasks.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.brevora.tasks.metainfo.xml"
grep -q "version=\"$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$build_dir/generated/brevora/build_config.h")\"" \
  "$prefix/share/metainfo/com.brevora.tasks.metainfo.xml" || { echo "metainfo lacks this version" >&2; exit 1; }
# Software centres show this version's notes and every screenshot's caption.
metainfo="$prefix/share/metainfo/com.brevora.tasks.metainfo.xml"
[ "$(appstreamcli metainfo-to-news --format yaml "$metainfo" - 2>/dev/null | grep -c '^Description:')" -ge 1 ] ||
  { echo "metainfo has no release notes" >&2; exit 1; }
[ "$(grep -cE '<screenshot( |>)' "$metainfo")" -eq "$(grep -c '<caption>' "$metainfo")" ] ||
  { echo "a screenshot has no caption" >&2; exit 1; }
echo "install tree ok: $prefix"
