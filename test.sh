#!/usr/bin/env bash
# Sets up what is missing, then runs every test layer: lint, C++ unit and integration tests,
# the interface and service tests, and the end-to-end suite against the real executable.
# The end-to-end suite spends most of its time waiting on the app, so it runs beside the other
# layers (they yield the processor to it); its report follows theirs. Every layer runs even when
# an earlier one fails, and the run fails if any did.
source "$(dirname "$0")/scripts/lib.sh"
cd "$ROOT"

ensure_debian_packages
ensure_npm_packages

build_start=$SECONDS
build_shell dev
echo "(took $((SECONDS - build_start)) s)"

say "End-to-end tests (real executable under Xvfb): started beside the other layers"
e2e_log=$(mktemp)
e2e_start=$SECONDS
# Its own process group, so an interrupted run can end it with everything it started.
setsid -w scripts/e2e.sh >"$e2e_log" 2>&1 &
e2e_pid=$!
stop_e2e() {
  if kill -0 "$e2e_pid" 2>/dev/null; then kill -TERM -- "-$e2e_pid" 2>/dev/null || true; fi
  rm -f "$e2e_log"
}
trap stop_e2e EXIT
trap 'exit 130' INT TERM

failed=()
layer() {
  local name=$1
  shift
  say "$name"
  local start=$SECONDS
  nice -n 10 "$@" || failed+=("$name")
  echo "(took $((SECONDS - start)) s)"
}

layer "Lint: clang-format, ESLint, Prettier, TypeScript, clang-tidy" scripts/lint.sh
layer "C++ tests (CTest)" ctest --test-dir build/dev --output-on-failure -j2
# One worker leaves the other core to the end-to-end suite, whose focus and timing cases are
# the ones a busy machine upsets; this layer still ends before that suite does.
layer "Interface tests (Vitest)" npm --workspace ui test --silent -- --maxWorkers=1
if [ -f devservice/src/main.ts ]; then
  layer "Local service tests (Vitest)" npm --workspace devservice test --silent
  layer "Interface contract tests against the local service (Vitest)" \
    npm --workspace ui run test:contract --silent
fi

say "End-to-end tests (real executable under Xvfb)"
e2e_status=0
wait "$e2e_pid" || e2e_status=$?
cat "$e2e_log"
echo "(took $((SECONDS - e2e_start)) s since it started)"
[ "$e2e_status" -eq 0 ] || failed+=("End-to-end tests")

if [ "${#failed[@]}" -gt 0 ]; then
  printf '\033[1;31m==> Failed: %s\033[0m\n' "${failed[@]}"
  exit 1
fi
say "All test layers passed ($SECONDS s in all)"
