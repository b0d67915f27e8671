#!/usr/bin/env bash
# Style and static checks: clang-format, ESLint, Prettier, TypeScript, then clang-tidy over the
# shell's sources (only those changed since they last passed; see scripts/tidy.sh).
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

mapfile -t cxx < <(git ls-files 'src/*.cpp' 'src/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${#cxx[@]}" -gt 0 ]; then
  clang-format --dry-run --Werror "${cxx[@]}"
fi
node scripts/check-includes.mjs
npx --no-install eslint --max-warnings 0 .
npx --no-install prettier --check --log-level warn .
npm run --silent typecheck
scripts/tidy.sh
