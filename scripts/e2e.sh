#!/usr/bin/env bash
# End-to-end suite: the real executable (build/dev/brevora-tasks) under its own Xvfb, each start
# in a private D-Bus session, driven through WebKitWebDriver. Extra arguments go to Vitest
# (for example a file filter).
source "$(dirname "$0")/lib.sh"
cd "$ROOT"
[ -x build/dev/brevora-tasks ] || build_shell dev
npm --workspace e2e test --silent -- "$@"
