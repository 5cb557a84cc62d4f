#!/usr/bin/env python3
"""CPU of nelisav on Wayland (full screen and in a window) beside a floor
client, under one headless sway (pixman renderer) with one 1920x1080 output,
as measure.py does under Xvfb.

Each program runs alone for the measuring interval after a warm-up, one after
another in the same sway session; the program's CPU and sway's over exactly
that interval come from /proc. The floor (bench/cpu/wayland_floor.cpp) is an
overlay-layer surface that wakes and commits an empty damage 60 times a
second; with --damage it also damages three moving sprite-sized boxes, which
shows what the compositor alone spends to show changes. The table, each total
as a ratio to the floor and to that damage floor, goes between the
wayland-cpu markers of docs/performance.md.

usage: measure_wayland.py NELISAV_BINARY FLOOR_BINARY [--seconds 20] [--rounds 1] [--out docs/performance.md]
                          [--before OLD_BINARY]

With --before, an older build's full screen and window take their turns in the same rounds,
so that a change is measured against what it replaces on the same machine at
the same time.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
from measure import add_measurement_options, means, sample, take_turns, write_table  # noqa: E402
from sway_session import SwaySession  # noqa: E402

def measure(sway, argv, warmup, seconds):
    proc = sway.start(*argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return sample(proc, sway.sway.pid, warmup, seconds)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nelisav")
    ap.add_argument("floor")
    add_measurement_options(ap, "an older nelisav build whose /s and -window are measured in the same rounds")
    args = ap.parse_args()
    nelisav, floor = os.path.abspath(args.nelisav), os.path.abspath(args.floor)
    damage_floor = "floor --damage: the same, damaging three sprite-sized boxes a commit"
    runs = [
        ("floor: an overlay surface committing an empty damage 60/s", [floor]),
        (damage_floor, [floor, "--damage"]),
        ("nelisav /s (changed rectangles)", [nelisav, "/s"]),
        ("nelisav -window (800x600 at first; tiled by sway over the output)", [nelisav, "-window"]),
    ]
    if args.before:
        runs += [("before: nelisav /s", [os.path.abspath(args.before), "/s"]),
                 ("before: nelisav -window", [os.path.abspath(args.before), "-window"])]
    by_name = dict(runs)
    names = [name for name, _ in runs]
    with SwaySession(size=(1920, 1080)) as sway:
        taken, notes, singles = take_turns(names, args.rounds,
                                           lambda name: measure(sway, by_name[name], args.warmup, args.seconds),
                                           floors=[names[0], damage_floor])
    write_table(args.out, "wayland-cpu",
                f"Measured by `bench/cpu/measure_wayland.py` under sway 1.7 headless (pixman renderer) with one "
                f"1920x1080 output, {args.seconds:g} s per program after {args.warmup:g} s of warm-up, one program "
                f"at a time in the same sway session, {args.rounds} round{'s' if args.rounds != 1 else ''} taking "
                "turns (means shown). CPU in % of one core, from /proc, for the program and for sway over the same "
                "interval.",
                "sway", means(names, taken, notes), singles[names[0]], (damage_floor, singles[damage_floor]))


if __name__ == "__main__":
    main()
