#!/usr/bin/env python3
"""Runs `kelmorph-batch demo` and checks the figures docs/DEMO.md quotes
against what the tools print, so that the page cannot drift from the
program. The figures are read from the page itself:

- the demo's printed report (the first ```text block), line by line, with
  the folder's name and the "seconds:" line (timings) left out;
- "Saved Obj0001.dxf: V vertices, F faces" against the report's vertices
  and faces;
- "N frames, P points — stopped: next frame ... missing" against its frames
  and points;
- "Largest calibration residual: R px" against the largest residual that
  `kelmorph-batch calibrate --residuals` prints for Ref_read on the demo's
  reference frame and rectangle;
- the rectangles "from (x1, y1) to (x2, y2)" against scene.json.

Usage: demo_figures.py KELMORPH_BATCH DEMO.md WORK_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys


def run(args):
    env = dict(os.environ, KELMORPH_LANG="en")
    result = subprocess.run(args, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout


def main():
    batch, page_path, work = sys.argv[1:4]
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    folder = os.path.join(work, "kelmorph-demo")
    printed = run([batch, "demo", folder])
    problems = []

    def check(what, quoted, actual):
        if str(quoted) != str(actual):
            problems.append("%s: DEMO.md says %s, the program %s" % (what, quoted, actual))

    block = re.search(r"```text\n(.*?)```", page, re.S)
    if not block:
        sys.exit("DEMO.md has no ```text block with the demo's report")
    timing = re.compile(r"^seconds:")
    quoted_lines = [l for l in block.group(1).splitlines() if not timing.match(l)]
    printed_lines = [l.replace(folder, "kelmorph-demo") for l in printed.splitlines() if not timing.match(l)]
    if quoted_lines != printed_lines:
        for q, p in zip(quoted_lines + [""] * len(printed_lines), printed_lines + [""] * len(quoted_lines)):
            if q != p:
                problems.append("report line: DEMO.md says\n  %s\nthe demo prints\n  %s" % (q, p))

    report = re.search(r"frames: (\d+) points: (\d+) vertices: (\d+) faces: (\d+)", printed)
    frames, points, vertices, faces = report.groups()
    required = {
        "saved model": r"Saved Obj0001\.dxf: (\d+) vertices, (\d+) faces",
        "scan summary": r"(\d+) frames, (\d+) points — stopped",
        "residual": r"Largest calibration residual: ([\d.]+) px",
        "rectangles": r"from\s+\((\d+), (\d+)\)\s+to\s+\((\d+), (\d+)\)",
    }
    found = {}
    for name, pattern in required.items():
        found[name] = re.findall(pattern, page)
        if not found[name]:
            problems.append("DEMO.md no longer quotes the %s (%s)" % (name, pattern))
    for v, f in found["saved model"]:
        check("vertices of the saved model", v, vertices)
        check("faces of the saved model", f, faces)
    for n, p in found["scan summary"]:
        check("frames in the scan summary", n, frames)
        check("points in the scan summary", p, points)

    with open(os.path.join(folder, "scene.json"), encoding="utf-8") as f:
        scene = json.load(f)
    rects = [scene["referenceRect"], scene["scanRect"]]
    actual_rects = [tuple(str(r[k]) for k in ("x1", "y1", "x2", "y2")) for r in rects]
    check("rectangles (reference, scan)", found["rectangles"], actual_rects)

    ref = scene["referenceRect"]
    residuals = run([batch, "calibrate", os.path.join(folder, "Ref.jpg"), "--ref-rect",
                     "%d,%d,%d,%d" % (ref["x1"], ref["y1"], ref["x2"], ref["y2"]),
                     "--settings", os.path.join(folder, "kelmorph.cfg"), "--residuals"])
    values = [float(v) for v in re.findall(r"residual \d: ([\d.]+) px", residuals)]
    for r in found["residual"]:
        check("largest calibration residual", r, "%.2f" % max(values))

    shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("\n".join(problems))
        return 1
    print("DEMO.md's figures match the demo: %d report lines, %s vertices, %s faces, residual %.2f px"
          % (len(quoted_lines), vertices, faces, max(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
