#!/usr/bin/env python3
"""CPU of nelisav (full screen, and previews shrinking the playfield into a
152x112 and a 400x300 window) and of comparison programs under one Xvfb at
1920x1080.

Each program runs alone for the measuring interval (default 20 s, after a
warm-up), one after another in the same X session; the program's CPU and the
X server's CPU over exactly that interval come from /proc. The table, with
each total as a ratio to the floor (a client that only wakes and XSyncs 60
times a second) and to the damage floor (bench/cpu/damage_floor.cpp: the
same wake, sending three sprite-sized rectangles from a prepared MIT-SHM
image and waiting for their completion, as the saver's present damages the
screen), goes to docs/performance.md.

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
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HACK_DIRS = ["/usr/libexec/xscreensaver", "/usr/lib/xscreensaver"]
TICKS = os.sysconf("SC_CLK_TCK")
DAMAGE_FLOOR = "damage floor: three sprite-sized MIT-SHM puts 60/s, waited for"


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


def start_xvfb(size="1920x1080"):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size}x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def build(workdir, name, source, libs):
    exe = os.path.join(workdir, name)
    subprocess.run(["g++", "-O2", "-o", exe, source] + libs, check=True)
    return exe


def build_floor(workdir):
    return build(workdir, "floor", os.path.join(HERE, "floor.cpp"), ["-lX11"])


def build_damage_floor(workdir):
    return build(workdir, "damage_floor", os.path.join(HERE, "damage_floor.cpp"), ["-lX11", "-lXext"])


def build_parent(workdir):
    """The plain window of another client that a preview draws into (the tests' own)."""
    return build(workdir, "parent", os.path.join(ROOT, "tests", "x11", "test_window.cpp"), ["-lX11"])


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
        return (name,) + sample(proc, xvfb.pid, warmup, seconds)
    finally:
        if host:
            host.stdin.close()   # the parent window goes, and with it the preview
            host.wait()


def end(proc):
    """SIGTERM, and SIGKILL when that has not ended it within 5 s."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def sample(proc, server_pid, warmup, seconds):
    """(program %, server %, note) of one core over `seconds` after `warmup`; proc is ended after."""
    try:
        time.sleep(warmup)
        if proc.poll() is not None:
            return None, None, f"ended early with {proc.returncode}"
        p0, x0, t0 = cpu_seconds(proc.pid), cpu_seconds(server_pid), time.monotonic()
        time.sleep(seconds)
        if proc.poll() is not None:
            return None, None, f"ended early with {proc.returncode}"
        p1, x1, t1 = cpu_seconds(proc.pid), cpu_seconds(server_pid), time.monotonic()
    finally:
        end(proc)
    span = t1 - t0
    return 100 * (p1 - p0) / span, 100 * (x1 - x0) / span, ""


def in_turns(names, rounds, measure_one):
    """Rounds through every program in turn, so that a slow spell of the machine
    falls on each of them alike: per round, a dict of what measure_one(name)
    gave each program."""
    return [{name: measure_one(name) for name in names} for _ in range(rounds)]


def take_turns(names, rounds, measure_one, floors=None):
    """The programs' CPU in turns (in_turns): measure_one(name) gives (program %,
    server %, note). Returns what each program took in each round, the note of
    one that ended early, and each round's total against that round's floor
    (the first program). With floors (names among them), the last is instead a
    dict from each of those floors to the same against it."""
    def one(name):
        got = measure_one(name)
        print((name, *got), file=sys.stderr)
        return got
    against = floors or [names[0]]
    taken = {name: [] for name in names}
    notes = {name: "" for name in names}
    singles = {floor: {name: [] for name in names} for floor in against}
    for round_got in in_turns(names, rounds, one):
        round_totals = {}
        for name, (prog, server, note) in round_got.items():
            if prog is None:
                notes[name] = note
                continue
            taken[name].append((prog, server))
            round_totals[name] = prog + server
        for floor in against:
            if round_totals.get(floor):
                for name, total in round_totals.items():
                    singles[floor][name].append(total / round_totals[floor])
    return taken, notes, (singles if floors else singles[names[0]])


def means(names, taken, notes):
    """(name, program %, server %, note) per program: the means over the rounds it ran in."""
    results = []
    for name in names:
        got = taken[name]
        if got:
            results.append((name, sum(p for p, _ in got) / len(got), sum(x for _, x in got) / len(got), ""))
        else:
            results.append((name, None, None, notes[name]))
    return results


def write_table(out, marker, intro, server, results, singles, second_floor=None):
    """The table of results (the first row is the floor), with each program's
    lowest and highest single round, between marker's begin and end comments in out.
    second_floor: (its row's name, the single rounds against it) for two more
    columns, each program against that floor too."""
    def total_of(name):
        for row, prog, srv, _ in results:
            if row == name and prog is not None:
                return prog + srv
        return None

    floor_total = total_of(results[0][0])
    second_total = total_of(second_floor[0]) if second_floor else None
    heads = f"| program | program | {server} | together | ratio to the floor | single rounds |"
    rule = "|---|---|---|---|---|---|"
    if second_floor:
        heads += " ratio to the damage floor | single rounds |"
        rule += "---|---|"
    lines = [intro, "", heads, rule]

    def ratio_and_spread(total, against, got):
        ratio = f"{total / against:.2f}" if against else "-"
        spread = f"{min(got):.2f} to {max(got):.2f}" if got else "-"
        return f" {ratio} | {spread} |"

    for name, prog, srv, note in results:
        if prog is None:
            lines.append(f"| {name} | - | - | - | {note} | - |" + (" - | - |" if second_floor else ""))
            continue
        total = prog + srv
        line = f"| {name} | {prog:.2f} | {srv:.2f} | {total:.2f} |" + ratio_and_spread(total, floor_total, singles[name])
        if second_floor:
            line += ratio_and_spread(total, second_total, second_floor[1][name])
        lines.append(line)
    replace_between(out, marker, "\n".join(lines))


def replace_between(out, marker, text):
    """text between marker's begin and end comments in out, where they stand, else at its end."""
    begin_mark, end_mark = f"<!-- {marker}:begin -->", f"<!-- {marker}:end -->"
    text = begin_mark + "\n" + text + "\n" + end_mark
    if os.path.dirname(out):
        os.makedirs(os.path.dirname(out), exist_ok=True)
    current = open(out).read() if os.path.exists(out) else "# Performance\n\n"
    begin, end = current.find(begin_mark), current.find(end_mark)
    if begin < 0 or end < 0:
        current = current.rstrip("\n") + "\n\n" + text + "\n"
    else:
        current = current[:begin] + text + current[end + len(end_mark):]
    with open(out, "w") as f:
        f.write(current)
    print(text)


def labelled_builds(nelisav, before=None, others=()):
    """(label, absolute path) of the build measured and of any older ones beside it:
    --before's as "before: nelisav", each LABEL=BINARY of others as "LABEL: nelisav"."""
    builds = [("nelisav", os.path.abspath(nelisav))]
    if before:
        builds.append(("before: nelisav", os.path.abspath(before)))
    for other in others:
        label, _, path = other.partition("=")
        builds.append((f"{label}: nelisav", os.path.abspath(path)))
    return builds


def add_measurement_options(ap, before_help):
    """The options both CPU measurements take: interval, warm-up, rounds, output, an older build."""
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--warmup", type=float, default=2)
    ap.add_argument("--rounds", type=int, default=1, help="times through all programs; figures are means")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    ap.add_argument("--before", help=before_help)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nelisav")
    add_measurement_options(ap, "an older nelisav build measured in the same rounds")
    args = ap.parse_args()
    nelisav = os.path.abspath(args.nelisav)

    workdir = tempfile.mkdtemp(prefix="nelisav-cpu-")
    xvfb, display = start_xvfb()
    try:
        floor = build_floor(workdir)
        parent = build_parent(workdir)
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=workdir)
        env.pop("NELISAV_FULL_PRESENT", None)
        damage_floor = build_damage_floor(workdir)
        runs = [
            ("floor: wake and XSync 60/s", [floor], env),
            (DAMAGE_FLOOR, [damage_floor], env),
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
        by_name = {name: (argv, run_env) for name, argv, run_env in runs}
        names = [name for name, _, _ in runs]
        taken, notes, singles = take_turns(
            names, args.rounds,
            lambda name: measure(name, *by_name[name], xvfb, args.warmup, args.seconds, previews.get(name))[1:],
            floors=[names[0], DAMAGE_FLOOR])
        results = means(names, taken, notes)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)

    write_table(args.out, "linux-cpu",
                f"Measured by `bench/cpu/measure.py` under Xvfb at 1920x1080x24, {args.seconds:g} s per program after "
                f"{args.warmup:g} s of warm-up, one program at a time in the same X session, "
                f"{args.rounds} round{'s' if args.rounds != 1 else ''} taking turns (means shown). CPU in % of one "
                "core, from /proc, for the program and for the X server over the same interval.",
                "X server", results, singles[names[0]], (DAMAGE_FLOOR, singles[DAMAGE_FLOOR]))


if __name__ == "__main__":
    main()
