#!/usr/bin/env bash
# Builds the listener's libFuzzer target with clang (ASan + UBSan) and runs it for a bounded
# time. Usage: scripts/fuzz-loopback.sh [SECONDS] (default 60).
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

seconds="${1:-60}"
build="$ROOT/build/fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "Configuring the fuzz build (clang)"
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBREVORA_FUZZ=ON >/dev/null
fi
say "Building loopback_request_fuzz"
cmake --build "$build" -j2 --target loopback_request_fuzz 2>&1 | grep -vE '^\[ *[0-9]+%\]' || true
test "${PIPESTATUS[0]}" -eq 0

corpus="$build/corpus/loopback"
mkdir -p "$corpus"
say "Fuzzing the sign-in listener's request handling for ${seconds} s"
"$build/src/loopback/fuzz/loopback_request_fuzz" -max_total_time="$seconds" -max_len=20000 \
  -timeout=10 -print_final_stats=1 "$corpus" "$ROOT/src/loopback/fuzz/seeds"
