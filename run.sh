#!/usr/bin/env bash
# Sets up what is missing, starts the local service and runs the app against it.
# Arguments are passed to the app (for example --minimized).
source "$(dirname "$0")/scripts/lib.sh"
cd "$ROOT"

ensure_debian_packages
ensure_npm_packages
build_shell dev

cleanup() {
  [ -n "${SERVICE_PID:-}" ] && kill "$SERVICE_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

if [ -f devservice/src/main.ts ]; then
  if curl -fsS -o /dev/null http://localhost:3001/mcp 2>/dev/null || curl -fsS -o /dev/null http://localhost:3001/ 2>/dev/null; then
    say "Local service: already running on http://localhost:3001"
  else
    say "Starting the local service on http://localhost:3001"
    npm --workspace devservice run start --silent &
    SERVICE_PID=$!
    for _ in $(seq 600); do
      curl -fsS -o /dev/null http://localhost:3001/.well-known/oauth-protected-resource 2>/dev/null && break
      sleep 0.1
    done
  fi
fi

ensure_display
say "Starting Brevora Tasks (DISPLAY=$DISPLAY)"
build/dev/brevora-tasks "$@"
