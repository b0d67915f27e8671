#!/usr/bin/env bash
# clang-tidy over the shell's sources with the dev build's compile database. A source is checked
# only when its key is not in .ci/tidy-passed: the key (scripts/tidy-keys.mjs) hashes the
# tool's version, .clang-tidy, the source's compile command and text and every project or
# generated header it includes, with the checkout's location left out, so the list recorded in
# the repository spares a fresh clone the sources that passed elsewhere.
#
#   scripts/tidy.sh              every source; when all pass, .ci/tidy-passed becomes exactly
#                                their keys (commit it)
#   scripts/tidy.sh FILE...      only these sources; the keys of those that pass are added
#   scripts/tidy.sh --fresh ...  check even the sources whose keys are listed (for example after
#                                the system's GTK or WebKit headers changed)
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

fresh=false
if [ "${1:-}" = "--fresh" ]; then
  fresh=true
  shift
fi

# Some sources include headers the build generates.
[ -f build/dev/compile_commands.json ] || build_shell dev

full=false
if [ "$#" -gt 0 ]; then
  units=("$@")
else
  full=true
  mapfile -t units < <(git ls-files --cached --others --exclude-standard 'src/*.cpp')
fi

list=.ci/tidy-passed
touch "$list"
# The version, not the machine's processor that --version also names.
BREVORA_TIDY_VERSION=$(clang-tidy --version | grep -v 'Host CPU')
export BREVORA_TIDY_VERSION
keys=$(node scripts/tidy-keys.mjs build/dev "${units[@]}")
mapfile -t keyed <<<"$keys"

todo=()
for line in "${keyed[@]}"; do
  key=${line%% *}
  if $fresh || ! grep -qxF "$key" "$list"; then todo+=("${line#* }" "$key"); fi
done

status=0
if [ "${#todo[@]}" -eq 0 ]; then
  say "clang-tidy: ${#units[@]} sources unchanged since they passed"
else
  say "clang-tidy: $((${#todo[@]} / 2)) of ${#units[@]} sources"
  # One clang-tidy per source, as many at once as there are cores. Each pass is added to the
  # list at once (one short append), so an interrupted run keeps what it checked.
  check_one() {
    clang-tidy -p build/dev --quiet "$1" 2> >(grep -v 'warnings\? generated' >&2) &&
      echo "$3" >>"$2"
  }
  export -f check_one
  printf '%s\n' "${todo[@]}" |
    xargs -n2 -P"$(nproc)" bash -c 'check_one "$1" '"$list"' "$2"' _ || status=$?
fi

# A full run that passed leaves exactly the current keys, so renamed or edited sources leave no
# stale ones behind; otherwise the list is only put in order.
new=$(mktemp "$list.XXXXXX")
if $full && [ "$status" -eq 0 ]; then
  printf '%s\n' "${keyed[@]%% *}" | sort -u >"$new"
else
  sort -u "$list" >"$new"
fi
if cmp -s "$list" "$new"; then
  rm "$new"
else
  chmod 644 "$new"
  mv "$new" "$list"
fi
exit "$status"
