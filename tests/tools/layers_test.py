#!/usr/bin/env python3
"""Each layer compiles against its own headers and those below it, and an
include of a layer above fails: for every layer (and a platform backend) a
one-line file is compiled with that layer's own flags, as the build gives them
(compile_commands.json), including one header of every layer.

usage: layers_test.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# Bottom to top; one header of each.
LAYERS = [
    ("engine", "engine/scene.h"),
    ("render", "render/canvas.h"),
    ("behaviour", "behaviour/hero.h"),
    ("driver", "driver/scene_driver.h"),
    ("host", "host/run.h"),
]
# Who compiles, and how many layers from the bottom it may see.
COMPILERS = [(folder, i + 1) for i, (folder, _) in enumerate(LAYERS)] + [("platform/portable", 0)]


def flags_of(entries, source, folder):
    """The compile command of a source in folder, without its source and outputs."""
    for e in entries:
        rel = os.path.relpath(e["file"], e["directory"])
        if os.path.relpath(e["file"], source).startswith(folder + "/") and e["file"].endswith(".cpp"):
            args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
            kept, skip = [], False
            for a in args:
                if skip:
                    skip = False
                    continue
                if a in ("-o", "-c", "-MT", "-MF"):
                    skip = True
                    continue
                if a in ("-MD", "-MMD") or a == e["file"] or a == rel:
                    continue
                kept.append(a)
            return kept, e["directory"]
    sys.exit(f"layers_test: no compile command for a source in {folder}/")


def main():
    build, source = sys.argv[1], os.path.realpath(sys.argv[2])
    env = dict(os.environ, LC_ALL="C")   # the compiler's messages in English
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        probe = os.path.join(tmp, "probe.cpp")
        for folder, seen in COMPILERS:
            flags, directory = flags_of(entries, source, folder)
            for i, (_, header) in enumerate(LAYERS):
                with open(probe, "w") as f:
                    f.write(f'#include "{header}"\n')
                r = subprocess.run(flags + ["-fsyntax-only", probe], cwd=directory, env=env,
                                   capture_output=True, text=True)
                allowed = i < seen
                if allowed and r.returncode != 0:
                    failures.append(f"{folder}/ cannot include {header}, a layer it builds on:\n{r.stderr}")
                elif not allowed and (r.returncode == 0 or "No such file" not in r.stderr):
                    failures.append(f"{folder}/ can include {header}, a layer above it ({r.stderr.strip() or 'it compiled'})")
                else:
                    print(f"{folder}/ {'includes' if allowed else 'cannot include'} {header}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
