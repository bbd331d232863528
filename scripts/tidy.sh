#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the sources of the core,
# the windows and the batch tool; exit status 1 when it reports anything.
#   scripts/tidy.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[[ -f "$build/compile_commands.json" ]] || cmake -S . -B "$build" >/dev/null
files=$(git ls-files 'common/*.cpp' 'image_io/*.cpp' 'calib/*.cpp' 'camera/*.cpp' 'frames/*.cpp' 'scan/*.cpp' 'chessboard/*.cpp' 'export/*.cpp' \
  'app/*.cpp' 'headless/*.cpp' 'synth/*.cpp' 'devices/*.cpp' 'capture/*.cpp' 'tools/*.cpp')
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\n' $files | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option >"$out" 2>/dev/null || true
if grep -E 'warning:|error:' "$out"; then
  exit 1
fi
echo "clang-tidy: no findings"
