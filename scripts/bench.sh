#!/usr/bin/env bash
# Runs the benchmarks that print figures. Needs a dev build; starts Xvfb when there is no display.
source "$(dirname "$0")/lib.sh"
cd "$ROOT"
build_shell dev
ensure_display
# A display of our own gets a window manager, as a desktop has: without one a window shown is
# never given the focus, and quick add (which hides when it loses it) never takes the keys.
if [ -n "${XVFB_PID:-}" ]; then
  WM_HOME=$(mktemp -d)
  HOME="$WM_HOME" XDG_CONFIG_HOME="$WM_HOME/config" env -u DBUS_SESSION_BUS_ADDRESS \
    openbox --sm-disable >/dev/null 2>&1 &
  WM_PID=$!
fi
trap '[ -n "${WM_PID:-}" ] && kill "$WM_PID"; [ -n "${WM_HOME:-}" ] && rm -rf "$WM_HOME"
      [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID"' EXIT
say "Start-up and idle memory, beside a bare WebKitGTK window"
npx tsx bench/startup.mjs "${1:-5}"
say "fetch_bytes beside curl (100 MB over loopback)"
"$ROOT/build/dev/bench/bench_fetch_bytes" 3
say "IPC round trip of a trivial command, and the HTTP bridge"
npx tsx bench/ipc-roundtrip.ts 500
say "Quick-add hotkey: press to the window mapped and focused"
npx tsx bench/hotkey.mjs "${2:-20}"
say "Quick-add shortcut on Wayland: the portal's Activated to the window shown and focused"
npx tsx bench/hotkey-portal.mjs "${2:-20}"
# The signed-in figures run against the local service on its end-to-end port.
say "Quick-add hotkey: press to the first typed character in the field (signed in)"
npx tsx bench/quickAddKeys.ts "${2:-20}"
say "Task list: completing one of 1,000 tasks; start-up painted from the cache, service stopped"
npx tsx bench/taskList.ts "${3:-10}"
say "Idle: CPU time and memory of all the app's processes, list of 1,000 tasks shown, then hidden"
npx tsx bench/idle.ts "${4:-60}"
