#!/usr/bin/env bash
# Style and static checks. BREVORA_TIDY=1 adds clang-tidy over the shell's sources (slow).
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

mapfile -t cxx < <(git ls-files 'src/*.cpp' 'src/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${#cxx[@]}" -gt 0 ]; then
  clang-format --dry-run --Werror "${cxx[@]}"
fi
npx --no-install eslint --max-warnings 0 .
npx --no-install prettier --check --log-level warn .
npm run --silent typecheck

if [ "${BREVORA_TIDY:-0}" = 1 ]; then
  [ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
  mapfile -t units < <(git ls-files 'src/*.cpp')
  clang-tidy -p build/dev --quiet "${units[@]}"
fi
