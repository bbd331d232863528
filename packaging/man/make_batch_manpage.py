#!/usr/bin/env python3
"""Writes the kelmorph-batch manual page from the tool's own --help texts.

The template holds what the help texts do not (name, exit status, examples)
and three markers: @SYNOPSIS@ (the top-level usage lines), @COMMAND_LIST@
(the command table of `kelmorph-batch --help`) and @COMMANDS@ (one section
per command, made from `kelmorph-batch COMMAND --help`). Every option that
the template names must occur in some help text, so that the examples cannot
drift away from the tool.
"""

import argparse
import os
import re
import subprocess
import sys


def run_help(exe, args):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    result = subprocess.run([exe, *args], capture_output=True, text=True, env=env)
    if result.returncode != 0 or not result.stdout.strip():
        sys.exit(f"make_batch_manpage: '{' '.join([exe, *args])}' failed "
                 f"(status {result.returncode}): {result.stderr.strip()}")
    return result.stdout


def escape(text):
    """One line of help text as roff text: option and command names with
    minus signs (\\-), backslashes doubled, no control character first."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w-])-[\w-]*", lambda m: m.group(0).replace("-", "\\-"), text)
    text = text.replace("kelmorph-batch", "kelmorph\\-batch")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def parse_top_level(help_text):
    """(usage lines, [(command, summary)]) of the top-level help."""
    usage, commands, in_commands = [], [], False
    for line in help_text.splitlines():
        if line.startswith("usage:"):
            usage.append(line[len("usage:"):].strip())
        elif line.startswith(" " * 7) and not in_commands:
            usage.append(line.strip())
        elif line.strip() == "commands:":
            in_commands = True
        elif in_commands and line.startswith("  "):
            name, summary = line.strip().split(None, 1)
            commands.append((name, summary))
        else:
            in_commands = False
    if not usage or not commands:
        sys.exit("make_batch_manpage: the top-level help has no usage or no command list")
    return usage, commands


ENTRY = re.compile(r"^  ((?:-{1,2}[\w-]+(?: <[^>]+>)?)(?:, -{1,2}[\w-]+(?: <[^>]+>)?)*|[A-Z][A-Z0-9_.]*)\s+(\S.*)$")


def command_section(name, help_text):
    """The roff section for one command's help text."""
    out = [f'.SS "{name}"']
    lines = help_text.splitlines()
    i = 0
    paragraph = []
    previous = ""

    def flush():
        if paragraph:
            out.append(".PP")
            out.extend(paragraph)
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if re.match(r"^[Uu]sage:", line):
            flush()
            usage = [line.split(":", 1)[1].strip()]
            indent = len(line) - len(line.split(":", 1)[1].lstrip())
            i += 1
            while i < len(lines) and lines[i].startswith(" ") and lines[i].strip():
                # Continuation lines keep their place under the first line.
                usage.append(" " * max(0, len(lines[i]) - len(lines[i].lstrip()) - indent) + lines[i].strip())
                i += 1
            out.append(".nf")
            out.extend(escape(u) for u in usage)
            out.append(".fi")
            continue
        if line.strip() in ("Options:", "Arguments:"):
            flush()
            out.append(".PP")
            out.append(line.strip())
            i += 1
            while i < len(lines) and lines[i].strip():
                match = ENTRY.match(lines[i])
                if not match:
                    sys.exit(f"make_batch_manpage: {name}: cannot read '{lines[i]}'")
                words = [match.group(2)]
                i += 1
                while i < len(lines) and lines[i].startswith("    ") and not ENTRY.match(lines[i]):
                    words.append(lines[i].strip())
                    i += 1
                out.append(".TP")
                out.append("\\fB" + escape(match.group(1)) + "\\fR")
                out.append(escape(" ".join(words)))
            continue
        if not line.strip():
            flush()
        else:
            # A line that starts a sentence about an option, or a list of
            # defaults, starts a new paragraph.
            if (paragraph and re.match(r"^(--|Defaults:)", line)
                    and re.search(r"\.\)?$", previous.rstrip())):
                flush()
            paragraph.append(escape(line.strip()))
        previous = line
        i += 1
    flush()
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="the kelmorph-batch executable")
    parser.add_argument("--template", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    args = parser.parse_args()

    top_help = run_help(args.exe, ["--help"])
    usage, commands = parse_top_level(top_help)
    helps = {name: run_help(args.exe, [name, "--help"]) for name, _ in commands}

    synopsis = []
    for line in usage:
        program, _, rest = line.partition(" ")
        synopsis += ([".br"] if synopsis else []) + [f"\\fB{escape(program)}\\fR {escape(rest)}"]
    command_list = []
    for name, summary in commands:
        command_list += [".TP", f"\\fB{name}\\fR", escape(summary)]
    sections = []
    for name, _ in commands:
        sections += command_section(name, helps[name])

    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    all_help = top_help + "".join(helps.values())
    for option in sorted(set(re.findall(r"\\-\\-([a-z][\w\\-]*)", template))):
        plain = "--" + option.replace("\\-", "-")
        if plain not in all_help:
            sys.exit(f"make_batch_manpage: the template names {plain}, which no help text mentions")

    page = (template.replace("@VERSION@", args.version)
            .replace("@DATE@", args.date)
            .replace("@SYNOPSIS@", "\n".join(synopsis))
            .replace("@COMMAND_LIST@", "\n".join(command_list))
            .replace("@COMMANDS@", "\n".join(sections)))
    if re.search(r"@[A-Z_]+@", page):
        sys.exit("make_batch_manpage: a marker of the template was left unreplaced")
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
