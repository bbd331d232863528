#!/usr/bin/env python3
"""Renders Markdown files with cmark (CommonMark) and fails on what a reader
would see broken:

- a code fence that is never closed (it runs to the end of the file and turns
  the headings and text after it into code);
- a heading line inside a code block that is not a shell, Python or CMake
  listing (where "# ..." is a comment);
- a command left as prose: a paragraph line that starts like a shell command
  ("$B scan ...", "$ make") or a literal ``` that did not open a fence.

Usage: markdown_check.py FILE.md ...   Exit status 1 on any finding, 77 when
cmark is not installed.
"""
import html.parser
import re
import shutil
import subprocess
import sys

COMMENTING_LANGUAGES = {"sh", "bash", "shell", "console", "python", "cmake", "text"}
HEADING = re.compile(r"^#{1,6} \S")
COMMAND = re.compile(r"^\$(\w+)? \S")
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})\s*$")


class Blocks(html.parser.HTMLParser):
    """Collects the rendered code blocks and paragraphs with their source lines."""

    def __init__(self):
        super().__init__()
        self.blocks = []  # (kind, first line, last line, language, text)
        self.current = None
        self.inline_code = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("pre", "p") and "data-sourcepos" in a:
            first, last = re.match(r"(\d+):\d+-(\d+):\d+", a["data-sourcepos"]).groups()
            self.current = [tag, int(first), int(last), "", ""]
        elif tag == "code" and self.current and self.current[0] == "pre":
            self.current[3] = (a.get("class") or "").removeprefix("language-")
        elif tag == "code" and self.current:
            self.inline_code = True

    def handle_endtag(self, tag):
        if tag == "code":
            self.inline_code = False
        if self.current and tag == self.current[0]:
            self.blocks.append(tuple(self.current))
            self.current = None

    def handle_data(self, data):
        if self.current:
            # Inline code keeps its backtick: `$B scan ...` in a sentence is
            # no command left as prose.
            self.current[4] += ("`" + data) if self.inline_code else data


def check(path, cmark):
    with open(path, encoding="utf-8") as f:
        source = f.read().splitlines()
    rendered = subprocess.run([cmark, "--sourcepos", path], capture_output=True, text=True, check=True).stdout
    parser = Blocks()
    parser.feed(rendered)
    findings = []
    for kind, first, last, language, text in parser.blocks:
        opened = source[first - 1].lstrip().startswith(("```", "~~~"))
        if kind == "pre" and opened:
            if last == first or not FENCE.match(source[last - 1]):
                findings.append("%s:%d: code fence never closed: it runs to line %d" % (path, first, last))
            if language not in COMMENTING_LANGUAGES:
                for n, line in enumerate(text.splitlines(), first + 1):
                    if HEADING.match(line):
                        findings.append("%s:%d: heading inside a code block: %s" % (path, n, line))
        elif kind == "p":
            for n, line in enumerate(text.splitlines(), first):
                if COMMAND.match(line) or line.lstrip().startswith("```"):
                    findings.append("%s:%d: command rendered as prose: %s" % (path, n, line))
    return findings


def main():
    cmark = shutil.which("cmark")
    if not cmark:
        print("cmark is not installed (scripts/install-deps.sh installs it)")
        return 77
    findings = [f for path in sys.argv[1:] for f in check(path, cmark)]
    print("\n".join(findings) if findings else "%d files render as written" % (len(sys.argv) - 1))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
