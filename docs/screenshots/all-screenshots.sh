#!/usr/bin/env bash
# Takes every picture of README.md and docs/DEMO.md anew: the demo's
# screenshots and model (demo-screenshots.sh) and the windows in Japanese
# and English (window-screenshots.sh). Run it after a change of what the
# windows, the renderer or the demo show.
#   docs/screenshots/all-screenshots.sh [build dir, default build]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/demo-screenshots.sh" "$@"
"$here/window-screenshots.sh" "$@"
