#!/usr/bin/env python3
"""The man pages as man shows them, 80 columns wide: groff has nothing to warn
about (a Japanese line that cannot be broken is a warning), every option of the
synopsis heads an entry of its own in the options, and the Japanese page has no space where
its source breaks a line inside Japanese text.
  check_man.py PAGE..."""
import os
import re
import subprocess
import sys

OPTIONS = ["-root", "-window-id", "-window", "-count", "/s", "/p", "/c", "--backend", "--idle", "--version"]
JAPANESE = "\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef"
# A space between two Japanese characters, or after the Japanese comma or full stop.
STRAY_SPACE = re.compile("[%s] +[%s]|[\u3001\u3002] +\\S" % (JAPANESE, JAPANESE))


def render(page):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
    r = subprocess.run(["man", "-l", page], capture_output=True, text=True, env=env, timeout=60)
    # Bold and underline reach a pipe as overstrikes only when asked; drop any left.
    return r.returncode, re.sub(".\b", "", r.stdout), r.stderr.strip()


def check_page(page):
    failures = []
    code, text, warnings = render(page)
    if code != 0 or warnings:
        failures.append("man -l %s: status %d, %s" % (page, code, warnings or "no warnings"))
    lines = text.splitlines()
    # The options section: from its heading (after the top line, NAME, SYNOPSIS and
    # DESCRIPTION) to the next one.
    headings = [n for n, l in enumerate(lines) if re.match(r"^\S", l)]
    options = lines[headings[4]:headings[5]] if len(headings) > 5 else []
    for option in OPTIONS:
        heads = [l for l in options if re.match(r"^ {7}%s( |,|\u3001|$)" % re.escape(option), l)]
        if not heads:
            failures.append("%s: %s has no entry of its own" % (page, option))
    for n, line in enumerate(lines, 1):
        if STRAY_SPACE.search(line):
            failures.append("%s: a stray space in line %d: %r" % (page, n, line.strip()))
    return failures


def main(pages):
    failures = []
    for page in pages:
        found = check_page(page)
        print(("FAIL  " + "\nFAIL  ".join(found)) if found else "ok    %s" % page)
        failures += found
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]) if len(sys.argv) > 1 else __doc__)
