#!/usr/bin/env bash
# Runs the benchmarks that print figures. Needs a dev build; starts Xvfb when there is no display.
source "$(dirname "$0")/lib.sh"
cd "$ROOT"
build_shell dev
ensure_display
trap '[ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID"' EXIT
say "Start-up and idle memory, beside a bare WebKitGTK window"
node bench/startup.mjs "${1:-5}"
