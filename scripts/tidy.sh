#!/usr/bin/env bash
# clang-tidy over the shell's sources with the dev build's compile database. A source that
# passed is checked again only when it, a project header, the checks or the compile database
# changed, so a run after a small change takes seconds. Extra arguments name the sources to
# check (default: all).
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

# Some sources include headers the build generates.
[ -f build/dev/compile_commands.json ] || build_shell dev

if [ "$#" -gt 0 ]; then
  units=("$@")
else
  mapfile -t units < <(git ls-files --cached --others --exclude-standard 'src/*.cpp')
fi
mapfile -t headers < <(git ls-files --cached --others --exclude-standard 'src/*.h')

passed=build/dev/tidy-passed
mkdir -p "$passed"
common=$(cat .clang-tidy build/dev/compile_commands.json "${headers[@]}" | sha1sum | cut -d' ' -f1)

todo=()
for unit in "${units[@]}"; do
  key=$( { echo "$common"; cat "$unit"; } | sha1sum | cut -d' ' -f1)
  [ -f "$passed/$key" ] || todo+=("$unit" "$key")
done
if [ "${#todo[@]}" -eq 0 ]; then
  say "clang-tidy: ${#units[@]} sources unchanged since they passed"
  exit 0
fi
say "clang-tidy: $((${#todo[@]} / 2)) of ${#units[@]} sources"

# One clang-tidy per source, as many at once as there are cores; a pass leaves a stamp.
check_one() {
  clang-tidy -p build/dev --quiet "$1" 2> >(grep -v 'warnings\? generated' >&2) && touch "$2/$3"
}
export -f check_one
printf '%s\n' "${todo[@]}" |
  xargs -n2 -P"$(nproc)" bash -c 'check_one "$1" '"$passed"' "$2"' _
