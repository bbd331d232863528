#!/usr/bin/env bash
# Takes the window screenshots in Japanese and English on a virtual display:
#   main-window-{ja,en}.png      the main window after the demo's SCAN
#   settings-window-{ja,en}.png  the settings window after Ref_read
#   scan-progress-{ja,en}.png    SCAN's progress dialog
# Runs the demo into a temporary folder, builds window-screenshots (the
# program window-screenshots.cpp, a target of the build) and runs it.
# Needs xvfb-run and a build with the GUI.
#   docs/screenshots/window-screenshots.sh [build dir, default build]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-build}"
[[ "$build" = /* ]] || build="$root/$build"
cmake --build "$build" --target kelmorph-batch window-screenshots

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/batch/kelmorph-batch" demo "$work/demo" > /dev/null
# Prints the status line after Ref_read, SCAN and SAVE in each language.
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/docs/screenshots/window-screenshots" "$work/demo" "$work"

for lang in ja en; do
  for name in main-window settings-window scan-progress; do
    cp "$work/$name-$lang.png" "$here/$name-$lang.png"
  done
done
ls -l "$here"/*-ja.png "$here"/*-en.png
