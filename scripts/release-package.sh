#!/usr/bin/env bash
# Builds the relocatable install folder, packs it as
#   brevora-tasks-<version>-linux-x86_64.tar.gz
# signs it with minisign and, given --base-url, writes the update manifest latest.json that
# points at it (the file served at /desktop/linux/latest.json). Beside them it makes the Debian
# package brevora-tasks_<version>_amd64.deb from the same build (packaging/linux/make-deb.sh).
#
#   scripts/release-package.sh --key KEY [--preset release] [--build-dir DIR] [--out DIR]
#                              [--base-url URL] [--notes TEXT] [--version-check]
#
# KEY is a minisign secret key (default: $BREVORA_MINISIGN_KEY); minisign asks for its password
# when it has one. The signature is checked against the public key the build trusts, so a
# package the installed app would refuse is never published.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '\033[1m==> %s\033[0m\n' "$*"; }
die() { printf 'release-package: %s\n' "$*" >&2; exit 1; }

preset=release
build_dir=""
out="$ROOT/dist"
key="${BREVORA_MINISIGN_KEY:-}"
base_url=""
notes=""
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --key) key="$2"; shift 2 ;;
    --base-url) base_url="${2%/}"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -n "$key" ] || die "no signing key: pass --key or set BREVORA_MINISIGN_KEY"
[ -f "$key" ] || die "signing key not found: $key"
command -v minisign >/dev/null || die "minisign is not installed (Debian package minisign)"
build_dir="${build_dir:-$ROOT/build/$preset}"

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  say "Configuring ($preset)"
  (cd "$ROOT" && cmake --preset "$preset" >/dev/null)
fi
say "Building $build_dir"
cmake --build "$build_dir" -j2 --target brevora-tasks brevora-icons >/dev/null

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
version="$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$build_dir/generated/brevora/build_config.h")"
[ -n "$version" ] || die "cannot read the version from $build_dir"
name="brevora-tasks-$version"
archive="$name-linux-x86_64.tar.gz"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
say "Installing into $name/"
cmake --install "$build_dir" --prefix "$stage/$name" >/dev/null
[ -x "$stage/$name/bin/brevora-tasks" ] || die "the install has no bin/brevora-tasks"

mkdir -p "$out"
say "Packing $out/$archive"
# Stable order, owners and times, so the same build gives the same bytes.
mtime="${SOURCE_DATE_EPOCH:-$(date +%s)}"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" \
    -C "$stage" -cf - "$name" | gzip -9n > "$out/$archive.tmp"
mv "$out/$archive.tmp" "$out/$archive"

say "Signing with $key"
minisign -S -q -s "$key" -m "$out/$archive" -x "$out/$archive.minisig" \
  -t "$archive version $version"

pubkey_b64="$(cache_value BREVORA_UPDATE_PUBKEY)"
if [ -n "$pubkey_b64" ]; then
  printf '%s' "$pubkey_b64" | base64 -d > "$stage/trusted.pub"
  minisign -V -q -p "$stage/trusted.pub" -m "$out/$archive" -x "$out/$archive.minisig" \
    || die "the signature does not verify with the public key this build trusts"
  say "Signature verifies with the build's update key"
else
  say "Warning: this build trusts no update key (BREVORA_UPDATE_PUBKEY is empty)"
fi

if [ -n "$base_url" ]; then
  say "Writing $out/latest.json"
  ARCHIVE_URL="$base_url/$archive" SIGNATURE="$(base64 -w0 "$out/$archive.minisig")" \
  VERSION="$version" NOTES="$notes" PUB_DATE="$(date -u -d "@$mtime" +%Y-%m-%dT%H:%M:%SZ)" \
    node -e '
      const e = process.env;
      const manifest = {
        version: e.VERSION,
        notes: e.NOTES,
        pub_date: e.PUB_DATE,
        platforms: { "linux-x86_64": { url: e.ARCHIVE_URL, signature: e.SIGNATURE } },
      };
      process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
    ' > "$out/latest.json"
fi
say "Making the Debian package"
deb="$("$ROOT/packaging/linux/make-deb.sh" "$build_dir" "$out" | tail -1)"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || die "lintian reports errors in $deb"
fi
say "Done: $out/$archive ($(stat -c %s "$out/$archive") bytes)"
say "      $deb ($(dpkg-deb -f "$deb" Installed-Size) KiB installed)"
