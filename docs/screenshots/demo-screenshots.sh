#!/usr/bin/env bash
# Takes the screenshots of docs/DEMO.md on a virtual display:
#   demo-ref-read.png  the main window on Ref.jpg after Ref_read, settings beside it
#   demo-scan.png      the main window after SCAN, the last frame with its trace
#   demo-3d.png        the 3D window after SCAN
#   demo-model.png     the saved VRML 2.0 model, drawn by kelmorph-batch render
# Runs the demo into a temporary folder, builds demo-screenshots (the
# program demo-screenshots.cpp, a target of the build) and runs it.
# Needs xvfb-run, Python with PIL (python3-pil) and a build with the GUI.
#   docs/screenshots/demo-screenshots.sh [build dir, default build]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-build}"
[[ "$build" = /* ]] || build="$root/$build"
cmake --build "$build" --target kelmorph-batch demo-screenshots

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/batch/kelmorph-batch" demo "$work/demo"

xvfb-run -a -s "-screen 0 1280x1024x24" "$build/docs/screenshots/demo-screenshots" "$work/demo" "$work"

# The model as the 3D window shows it.
"$build/tools/batch/kelmorph-batch" render "$work/demo/Obj0001.wrl" -o "$work/demo-model.png" --size 480x480

# Fewer colours keep the noisy frames small; the model's shading keeps all.
for name in demo-ref-read demo-scan; do
  /usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).convert("RGB").quantize(colors=64, dither=Image.Dither.NONE).save(sys.argv[2], optimize=True)' \
    "$work/$name.png" "$here/$name.png"
done
cp "$work/demo-model.png" "$work/demo-3d.png" "$here/"
ls -l "$here"/demo-*.png
