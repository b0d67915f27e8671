#!/usr/bin/env bash
# Sets up what is missing, then runs every test layer: lint, C++ unit and integration tests,
# the interface and service tests, and the end-to-end suite against the real executable.
# Every layer runs even when an earlier one fails, and the run fails if any did.
source "$(dirname "$0")/scripts/lib.sh"
cd "$ROOT"

ensure_debian_packages
ensure_npm_packages

build_start=$SECONDS
build_shell dev
echo "(took $((SECONDS - build_start)) s)"

failed=()
layer() {
  local name=$1
  shift
  say "$name"
  local start=$SECONDS
  "$@" || failed+=("$name")
  echo "(took $((SECONDS - start)) s)"
}

layer "Lint: clang-format, ESLint, Prettier, TypeScript, clang-tidy" scripts/lint.sh
layer "C++ tests (CTest)" ctest --test-dir build/dev --output-on-failure -j2
layer "Interface tests (Vitest)" npm --workspace ui test --silent
if [ -f devservice/src/main.ts ]; then
  layer "Local service tests (Vitest)" npm --workspace devservice test --silent
  layer "Interface contract tests against the local service (Vitest)" \
    npm --workspace ui run test:contract --silent
fi

# Last and alone: its focus and timing cases are the ones a busy processor upsets.
layer "End-to-end tests (real executable under Xvfb)" scripts/e2e.sh

if [ "${#failed[@]}" -gt 0 ]; then
  printf '\033[1;31m==> Failed: %s\033[0m\n' "${failed[@]}"
  exit 1
fi
say "All test layers passed ($SECONDS s in all)"
