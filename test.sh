#!/usr/bin/env bash
# Sets up what is missing, then runs every test layer: lint, C++ unit and integration tests,
# the interface and service tests, and the end-to-end suite against the real executable.
source "$(dirname "$0")/scripts/lib.sh"
cd "$ROOT"

ensure_debian_packages
ensure_npm_packages

build_shell dev

say "Lint: clang-format, ESLint, Prettier, TypeScript, clang-tidy"
scripts/lint.sh

say "C++ tests (CTest)"
ctest --test-dir build/dev --output-on-failure -j2

say "Interface tests (Vitest)"
npm --workspace ui test --silent

if [ -f devservice/src/main.ts ]; then
  say "Local service tests (Vitest)"
  npm --workspace devservice test --silent
  say "Interface contract tests against the local service (Vitest)"
  npm --workspace ui run test:contract --silent
fi

say "End-to-end tests (real executable under Xvfb)"
scripts/e2e.sh
