#!/usr/bin/env python3
"""Resident memory and start-up of nelisav beside classic hacks and a floor,
under Xvfb, one program at a time in the same X session.

Memory: VmRSS (and its shared-memory part, RssShmem) from /proc, 3 s after the
start, the median of --memory-runs starts: /s at 1920x1080 and 3840x2160,
-window (800x600) on the 1920x1080 screen, and pacman and bouboule -root
(xscreensaver-data-extra) on the same screens.

Start-up: bench/start/first_frame.cpp starts the program and reads back each
rectangle drawn on the screen (the DAMAGE extension) until a pixel is lit; the milliseconds from exec, over --starts starts
taking turns: nelisav /s, and the damage floor (bench/cpu/damage_floor.cpp),
whose first frame is its first put.

With --before, an older build takes its turns in the same runs.

usage: measure.py NELISAV_BINARY [--before OLD_BINARY] [--other LABEL=BINARY ...] [--starts 20] [--memory-runs 3]
                  [--out docs/performance.md]

The tables replace what stands between the linux-memory and linux-start
markers of the output file.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "cpu"))
from measure import build, end, find_hack, in_turns, labelled_builds, replace_between, start_xvfb  # noqa: E402


def resident(argv, env, settle=3.0):
    """(VmRSS, RssShmem) in MB of the program `settle` seconds after its start."""
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            return None
        fields = {}
        with open(f"/proc/{proc.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.split()[0] if value.split() else "0"
        return int(fields["VmRSS"]) / 1024, int(fields.get("RssShmem", 0)) / 1024
    finally:
        end(proc)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nelisav")
    ap.add_argument("--before", help="an older nelisav build measured in the same runs")
    ap.add_argument("--other", action="append", default=[], metavar="LABEL=BINARY",
                    help="another build measured in the same runs, its rows named LABEL")
    ap.add_argument("--starts", type=int, default=20)
    ap.add_argument("--memory-runs", type=int, default=3)
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    args = ap.parse_args()
    builds = labelled_builds(args.nelisav, args.before, args.other)
    hacks = [(h, find_hack(h)) for h in ("pacman", "bouboule")]
    hacks = [(h, p) for h, p in hacks if p]

    workdir = tempfile.mkdtemp(prefix="nelisav-start-")
    try:
        watch = build(workdir, "first_frame", os.path.join(HERE, "first_frame.cpp"), ["-lX11", "-lXext", "-lXdamage"])
        floor = build(workdir, "damage_floor", os.path.join(ROOT, "bench", "cpu", "damage_floor.cpp"),
                      ["-lX11", "-lXext"])
        memory_rows = []   # (program, screen, VmRSS MB, of it shared MB, spread)
        for size in ("1920x1080", "3840x2160"):
            xvfb, display = start_xvfb(size)
            env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=workdir)
            try:
                runs = [(f"{name} /s", [path, "/s"]) for name, path in builds]
                if size == "1920x1080":
                    runs += [(f"{name} -window (800x600)", [path, "-window"]) for name, path in builds]
                runs += [(f"{h} -root", [p, "-root"]) for h, p in hacks]
                def memory_of(name):
                    r = resident(dict(runs)[name], env)
                    print((size, name, r), file=sys.stderr)
                    return r
                rounds = in_turns([name for name, _ in runs], args.memory_runs, memory_of)
                got = {name: [r[name] for r in rounds if r[name]] for name, _ in runs}
                for name, _ in runs:
                    rss = [r for r, _ in got[name]]
                    if not rss:
                        memory_rows.append((name, size, None, None, "ended early"))
                        continue
                    shm = statistics.median(s for _, s in got[name])
                    memory_rows.append((name, size, statistics.median(rss), shm, f"{min(rss):.1f} to {max(rss):.1f}"))
            finally:
                xvfb.terminate()
                xvfb.wait()

        xvfb, display = start_xvfb("1920x1080")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=workdir)
        starts = [(f"{name} /s", [path, "/s"]) for name, path in builds] + [("damage floor, first put", [floor])]

        def first_frame_of(name):
            r = subprocess.run([watch] + dict(starts)[name], env=env, capture_output=True, text=True)
            print((name, r.returncode, r.stdout.strip()), file=sys.stderr)
            return float(r.stdout) if r.returncode == 0 else None
        try:
            rounds = in_turns([name for name, _ in starts], args.starts, first_frame_of)
            times = {name: [r[name] for r in rounds if r[name] is not None] for name, _ in starts}
        finally:
            xvfb.terminate()
            xvfb.wait()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    floor_memory = {size: rss for name, size, rss, _, _ in memory_rows if name == "pacman -root"}
    lines = [f"Measured by `bench/start/measure.py` under Xvfb (24-bit), the median of {args.memory_runs} starts, "
             "each read 3 s after it; VmRSS from /proc, and the part of it that is shared memory (the "
             "picture the X server reads from).", "",
             "| program | screen | VmRSS MB | of it shared MB | single starts MB | against pacman |",
             "|---|---|---|---|---|---|"]
    for name, size, rss, shm, spread in memory_rows:
        if rss is None:
            lines.append(f"| {name} | {size} | - | - | {spread} | - |")
            continue
        against = f"{rss / floor_memory[size]:.2f}" if floor_memory.get(size) else "-"
        lines.append(f"| {name} | {size} | {rss:.1f} | {shm:.1f} | {spread} | {against} |")
    replace_between(args.out, "linux-memory", "\n".join(lines))

    floor_median = statistics.median(times["damage floor, first put"]) if times["damage floor, first put"] else None
    lines = [f"Measured by `bench/start/measure.py` under Xvfb at 1920x1080x24: milliseconds from exec to the first "
             f"lit pixel on the screen, found by `bench/start/first_frame.cpp` (each rectangle the DAMAGE "
             f"extension reports on the root window read back), {args.starts} starts taking turns.", "",
             "| program | median ms | lowest to highest | against the floor's first frame |", "|---|---|---|---|"]
    for name, _ in starts:
        got = times[name]
        if not got:
            lines.append(f"| {name} | - | never lit | - |")
            continue
        med = statistics.median(got)
        against = f"{med / floor_median:.2f}" if floor_median else "-"
        lines.append(f"| {name} | {med:.1f} | {min(got):.1f} to {max(got):.1f} | {against} |")
    replace_between(args.out, "linux-start", "\n".join(lines))


if __name__ == "__main__":
    main()
