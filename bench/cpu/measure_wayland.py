#!/usr/bin/env python3
"""CPU of nelisav on Wayland (full screen and in a window) beside a floor
client, under one headless sway (pixman renderer) with one 1920x1080 output,
as measure.py does under Xvfb.

Each program runs alone for the measuring interval after a warm-up, one after
another in the same sway session; the program's CPU and sway's over exactly
that interval come from /proc. The floor (bench/cpu/wayland_floor.cpp) is an
overlay-layer surface that wakes and commits an empty damage 60 times a
second. The table, each total as a ratio to the floor, goes between the
wayland-cpu markers of docs/performance.md.

usage: measure_wayland.py NELISAV_BINARY FLOOR_BINARY [--seconds 20] [--rounds 1] [--out docs/performance.md]
"""
import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
from measure import cpu_seconds  # noqa: E402
from sway_session import SwaySession  # noqa: E402

BEGIN, END = "<!-- wayland-cpu:begin -->", "<!-- wayland-cpu:end -->"


def measure(sway, name, argv, warmup, seconds):
    proc = sway.start(*argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(warmup)
        if proc.poll() is not None:
            return None, None, f"ended early with {proc.returncode}"
        p0, s0, t0 = cpu_seconds(proc.pid), cpu_seconds(sway.sway.pid), time.monotonic()
        time.sleep(seconds)
        if proc.poll() is not None:
            return None, None, f"ended early with {proc.returncode}"
        p1, s1, t1 = cpu_seconds(proc.pid), cpu_seconds(sway.sway.pid), time.monotonic()
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    span = t1 - t0
    return 100 * (p1 - p0) / span, 100 * (s1 - s0) / span, ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nelisav")
    ap.add_argument("floor")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--warmup", type=float, default=2)
    ap.add_argument("--rounds", type=int, default=1, help="times through all programs; figures are means")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    args = ap.parse_args()
    nelisav, floor = os.path.abspath(args.nelisav), os.path.abspath(args.floor)
    runs = [
        ("floor: an overlay surface committing an empty damage 60/s", [floor]),
        ("nelisav /s (changed rectangles)", [nelisav, "/s"]),
        ("nelisav -window (800x600 at first; tiled by sway over the output)", [nelisav, "-window"]),
    ]
    taken = {name: [] for name, _ in runs}
    notes = {name: "" for name, _ in runs}
    with SwaySession(size=(1920, 1080)) as sway:
        # Rounds take turns through all programs, so a slow spell of the machine falls on each alike.
        for _ in range(args.rounds):
            for name, argv in runs:
                prog, server, note = measure(sway, name, argv, args.warmup, args.seconds)
                print((name, prog, server, note), file=sys.stderr)
                if prog is None:
                    notes[name] = note
                else:
                    taken[name].append((prog, server))
    results = []
    for name, _ in runs:
        got = taken[name]
        if got:
            results.append((name, sum(p for p, _ in got) / len(got), sum(s for _, s in got) / len(got), ""))
        else:
            results.append((name, None, None, notes[name]))

    floor_total = results[0][1] + results[0][2] if results[0][1] is not None else None
    lines = [
        BEGIN,
        f"Measured by `bench/cpu/measure_wayland.py` under sway 1.7 headless (pixman renderer) with one "
        f"1920x1080 output, {args.seconds:g} s per program after {args.warmup:g} s of warm-up, one program at a "
        f"time in the same sway session, {args.rounds} round{'s' if args.rounds != 1 else ''} taking turns "
        "(means shown). CPU in % of one core, from /proc, for the program and for sway over the same interval.",
        "",
        "| program | program | sway | together | ratio to the floor |",
        "|---|---|---|---|---|",
    ]
    for name, prog, server, note in results:
        if prog is None:
            lines.append(f"| {name} | - | - | - | {note} |")
            continue
        total = prog + server
        ratio = f"{total / floor_total:.2f}" if floor_total else "-"
        lines.append(f"| {name} | {prog:.2f} | {server:.2f} | {total:.2f} | {ratio} |")
    lines.append(END)
    text = "\n".join(lines)
    current = open(args.out).read() if os.path.exists(args.out) else "# Performance\n\n"
    begin, end = current.find(BEGIN), current.find(END)
    if begin < 0 or end < 0:
        current = current.rstrip("\n") + "\n\n" + text + "\n"
    else:
        current = current[:begin] + text + current[end + len(END):]
    with open(args.out, "w") as f:
        f.write(current)
    print(text)


if __name__ == "__main__":
    main()
