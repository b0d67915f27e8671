#!/usr/bin/env bash
# Runs a command in a private D-Bus session that has an unlocked gnome-keyring-daemon, with
# keyrings in a throw-away folder (the user's own keyring is never touched). Both end with it.
#   scripts/with-keyring.sh COMMAND [ARGS...]
# BREVORA_KEYRING_PASSWORD sets the login keyring's password (default: a test value).
set -euo pipefail

if [ "${BREVORA_KEYRING_SESSION:-}" != "1" ]; then
  scratch="$(mktemp -d -t brevora-keyring.XXXXXX)"
  mkdir -p -m 700 "$scratch/data" "$scratch/runtime"
  status=0
  # Exported before the bus starts, so anything it activates sees the same folders. Without a
  # display, an unlock prompt fails at once instead of waiting for someone to answer it.
  env -u DISPLAY -u WAYLAND_DISPLAY BREVORA_KEYRING_SESSION=1 XDG_DATA_HOME="$scratch/data" \
    XDG_RUNTIME_DIR="$scratch/runtime" dbus-run-session -- "$0" "$@" || status=$?
  rm -rf "$scratch"
  exit "$status"
fi

printf '%s' "${BREVORA_KEYRING_PASSWORD:-brevora-test-password}" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring_pid=$!
trap 'kill "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true' EXIT

if ! gdbus wait --session --timeout 15 org.freedesktop.secrets; then
  echo "with-keyring: gnome-keyring-daemon did not come up" >&2
  exit 1
fi
"$@"
