# Shared set-up steps for run.sh and test.sh. Each step says what it does and is quick when
# there is nothing to do.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { printf '\033[1m==> %s\033[0m\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian packages the build, the app and the tests need.
DEBIAN_PACKAGES=(
  build-essential cmake pkg-config ninja-build ccache
  clang-format clang-tidy clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev libsodium-dev
  nlohmann-json3-dev libexpected-dev libgtest-dev libgmock-dev libbenchmark-dev
  libdbusmenu-glib-dev libnotify-dev libx11-dev libxtst-dev libarchive-dev zlib1g-dev
  xvfb xauth openbox weston xdotool xclip x11-utils x11-apps python3 dbus dbus-x11 webkit2gtk-driver gnome-keyring libsecret-tools minisign chromium
  fonts-noto-color-emoji
  desktop-file-utils appstream lintian librsvg2-common
  nodejs npm curl
)

ensure_debian_packages() {
  local missing=()
  local status
  for p in "${DEBIAN_PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
  done
  # The machine may already carry its own Node.js; keep it rather than Debian's.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local keep=()
    for p in "${missing[@]}"; do
      case "$p" in nodejs|npm) ;; *) keep+=("$p") ;; esac
    done
    missing=("${keep[@]+"${keep[@]}"}")
  fi
  if [ "${#missing[@]}" -eq 0 ]; then
    say "Debian packages: all present"
    return
  fi
  say "Installing Debian packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

ensure_npm_packages() {
  local stamp="$ROOT/node_modules/.brevora-lock-stamp"
  if [ -f "$stamp" ] && cmp -s "$ROOT/package-lock.json" "$stamp"; then
    say "npm packages: up to date"
    return
  fi
  say "Installing npm packages (npm ci)"
  (cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$ROOT/package-lock.json" "$stamp"
}

build_shell() {
  local preset="${1:-dev}"
  if [ ! -f "$ROOT/build/$preset/CMakeCache.txt" ]; then
    say "Configuring the shell ($preset)"
    local launcher=()
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    (cd "$ROOT" && cmake --preset "$preset" "${launcher[@]+"${launcher[@]}"}" >/dev/null)
  fi
  say "Building the shell ($preset)"
  # pipefail carries the build's status through the filter; grep finding nothing is not a failure.
  cmake --build "$ROOT/build/$preset" -j"$(nproc)" 2>&1 |
    { grep -vE '^\[ *[0-9]+%\] (Built target|Building|Linking)' || true; }
}

# Starts Xvfb on a free display when there is no display; exports DISPLAY.
ensure_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return
  fi
  local n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  say "No display: starting Xvfb on :$n"
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
}
