#!/usr/bin/env python3
"""CPU of nelisav (full screen, and previews shrinking the playfield into a
152x112 and a 400x300 window) and of comparison programs under one Xvfb at
1920x1080.

Each program runs alone for the measuring interval (default 20 s, after a
warm-up), one after another in the same X session; the program's CPU and the
X server's CPU over exactly that interval come from /proc. The table, with
each total as a ratio to the floor (a client that only wakes and XSyncs 60
times a second), goes to docs/performance.md.

usage: measure.py NELISAV_BINARY [--seconds 20] [--rounds 1] [--out docs/performance.md] [--before OLD_BINARY]

With --before, an older build's full screen and previews take their turns in
the same rounds, so a change is seen against the same slow spells of the
machine. The last column gives each program's lowest and highest single
round, each against the floor of its own round.

The table replaces what stands between the linux-cpu markers of the output file.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HACK_DIRS = ["/usr/libexec/xscreensaver", "/usr/lib/xscreensaver"]
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """CPU time of a process, in seconds: the scheduler's nanosecond count where
    the kernel keeps it (clock ticks of 10 ms are coarse against a program that
    uses 1% of a core), else utime + stime."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def build_floor(workdir):
    exe = os.path.join(workdir, "floor")
    subprocess.run(["g++", "-O2", "-o", exe, os.path.join(HERE, "floor.cpp"), "-lX11"], check=True)
    return exe


def build_parent(workdir):
    """The plain window of another client that a preview draws into (the tests' own)."""
    exe = os.path.join(workdir, "parent")
    subprocess.run(["g++", "-O2", "-o", exe, os.path.join(ROOT, "tests", "x11", "test_window.cpp"), "-lX11"], check=True)
    return exe


def find_hack(name):
    for d in HACK_DIRS:
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    return None


def measure(name, argv, env, xvfb, warmup, seconds, parent=None):
    """parent: (window program, width, height) for a preview, whose window id ends argv."""
    host = None
    if parent:
        host = subprocess.Popen([parent[0], str(parent[1]), str(parent[2])], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        argv = argv + [host.stdout.readline().strip()]
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(warmup)
        if proc.poll() is not None:
            return name, None, None, f"ended early with {proc.returncode}"
        p0, x0, t0 = cpu_seconds(proc.pid), cpu_seconds(xvfb.pid), time.monotonic()
        time.sleep(seconds)
        if proc.poll() is not None:
            return name, None, None, f"ended early with {proc.returncode}"
        p1, x1, t1 = cpu_seconds(proc.pid), cpu_seconds(xvfb.pid), time.monotonic()
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if host:
            host.stdin.close()   # the parent window goes, and with it the preview
            host.wait()
    span = t1 - t0
    return name, 100 * (p1 - p0) / span, 100 * (x1 - x0) / span, ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nelisav")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--warmup", type=float, default=2)
    ap.add_argument("--rounds", type=int, default=1, help="times through all programs; figures are means")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    ap.add_argument("--before", help="an older nelisav build measured in the same rounds")
    args = ap.parse_args()
    nelisav = os.path.abspath(args.nelisav)

    workdir = tempfile.mkdtemp(prefix="nelisav-cpu-")
    xvfb, display = start_xvfb()
    try:
        floor = build_floor(workdir)
        parent = build_parent(workdir)
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=workdir)
        env.pop("NELISAV_FULL_PRESENT", None)
        runs = [
            ("floor: wake and XSync 60/s", [floor], env),
            ("nelisav /s (changed rectangles)", [nelisav, "/s"], env),
            ("nelisav /s, whole frame every tick", [nelisav, "/s"], dict(env, NELISAV_FULL_PRESENT="1")),
        ]
        # Previews: the whole screen-sized playfield shrunk into another
        # client's window, as /p does (-window-id draws at the window's size).
        previews = {}
        for width, height in ((152, 112), (400, 300)):
            name = f"nelisav preview {width}x{height} (/p)"
            runs.append((name, [nelisav, "/p"], env))
            previews[name] = (parent, width, height)
        if args.before:
            before = os.path.abspath(args.before)
            runs.append(("before: nelisav /s", [before, "/s"], env))
            for width, height in ((152, 112), (400, 300)):
                name = f"before: nelisav preview {width}x{height} (/p)"
                runs.append((name, [before, "/p"], env))
                previews[name] = (parent, width, height)
        for hack in ("pacman", "bouboule"):
            path = find_hack(hack)
            if path:
                runs.append((f"{hack} -root", [path, "-root"], env))
            else:
                print(f"{hack} not found (package xscreensaver-data-extra)", file=sys.stderr)
        # Rounds take turns through all programs, so a slow spell of the machine
        # falls on each of them alike; each figure is the mean over the rounds.
        taken = {name: [] for name, _, _ in runs}
        notes = {name: "" for name, _, _ in runs}
        singles = {name: [] for name, _, _ in runs}   # each round against its own floor
        for _ in range(args.rounds):
            round_floor = None
            for name, argv, run_env in runs:
                r = measure(name, argv, run_env, xvfb, args.warmup, args.seconds, previews.get(name))
                print(r, file=sys.stderr)
                if r[1] is None:
                    notes[name] = r[3]
                    continue
                taken[name].append(r[1:3])
                if round_floor is None and name == runs[0][0]:
                    round_floor = r[1] + r[2]
                if round_floor:
                    singles[name].append((r[1] + r[2]) / round_floor)
        results = []
        for name, _, _ in runs:
            got = taken[name]
            if got:
                results.append((name, sum(p for p, _ in got) / len(got), sum(x for _, x in got) / len(got), ""))
            else:
                results.append((name, None, None, notes[name]))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)

    floor_total = results[0][1] + results[0][2] if results[0][1] is not None else None
    lines = [
        "<!-- linux-cpu:begin -->",
        f"Measured by `bench/cpu/measure.py` under Xvfb at 1920x1080x24, {args.seconds:g} s per program after "
        f"{args.warmup:g} s of warm-up, one program at a time in the same X session, "
        f"{args.rounds} round{'s' if args.rounds != 1 else ''} taking turns (means shown). CPU in % of one core, "
        "from /proc, for the program and for the X server over the same interval.",
        "",
        "| program | program | X server | together | ratio to the floor | single rounds |",
        "|---|---|---|---|---|---|",
    ]
    for name, prog, server, note in results:
        if prog is None:
            lines.append(f"| {name} | - | - | - | {note} | - |")
            continue
        total = prog + server
        ratio = f"{total / floor_total:.2f}" if floor_total else "-"
        got = singles[name]
        spread = f"{min(got):.2f} to {max(got):.2f}" if got else "-"
        lines.append(f"| {name} | {prog:.2f} | {server:.2f} | {total:.2f} | {ratio} | {spread} |")
    lines += ["<!-- linux-cpu:end -->"]
    text = "\n".join(lines)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    current = open(args.out).read() if os.path.exists(args.out) else "# Performance\n\n"
    begin, end = current.find("<!-- linux-cpu:begin -->"), current.find("<!-- linux-cpu:end -->")
    if begin < 0 or end < 0:
        current = current.rstrip("\n") + "\n\n" + text + "\n"
    else:
        current = current[:begin] + text + current[end + len("<!-- linux-cpu:end -->"):]
    with open(args.out, "w") as f:
        f.write(current)
    print(text)


if __name__ == "__main__":
    main()
