#!/usr/bin/env python3
"""Cross-check nelisav-trace against the reference model, tick by tick.

For every case both are run with the same options; the first tick and field
where they differ is reported with both values.  Exit status 1 when any case
differs, 0 when all agree.

  compare.py TRACE_BINARY [--set quick|full|none] [--random N] [--small N]
             [--rng-seed S] [--coverage]
             [--jobs J] [--ticks K] [--keep-going]

--set quick is the moderate list the test suite runs; --set full adds the
large sweep; --random and --small add random cases (any size, or small
screens only) on top of either.
"""

import argparse
import json
import os
import random
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

SEEDS = [0, 1, 2, 12345, 65535, 65536, 65537, 4294967295, 2863311530]
MONSTERS = [None, -5, 0, 1, 2, 6, 7, 2147483647, -2147483648]
SCREENS = [(1024, 768), (1920, 1080), (640, 480), (3840, 2160), (801, 599),
           (1023, 767), (1366, 768), (320, 200)]
PREVIEWS = [(152, 112), (400, 300), (32, 40), (33, 41)]


def case(seed=0, monsters=None, screen=(1024, 768), view=None, ticks=2000):
    return {"seed": seed, "monsters": monsters, "screen": screen, "view": view,
            "ticks": ticks}


def quick_cases(ticks):
    """A moderate list: each seed, count, screen and preview at least once."""
    out = []
    for k, seed in enumerate(SEEDS):
        out.append(case(seed, MONSTERS[k % len(MONSTERS)],
                        SCREENS[k % len(SCREENS)], None, ticks))
    for k, pv in enumerate(PREVIEWS):
        out.append(case(1000 + k, 6, SCREENS[k % 4], pv, ticks))
    # Huge screens: the first scan may find no monster within reach, and
    # squared distances overflow 32 bits on the widest one.
    out.append(case(7, 1, (8000, 6000), None, min(ticks, 600)))
    out.append(case(9, 6, (65536, 300), None, min(ticks, 600)))
    out.append(case(11, 3, (65536, 300), (1024, 300), min(ticks, 600)))
    out.append(case(1, 1, (40000, 300), (1024, 300), min(ticks, 1500)))
    # Degenerate sizes: views and screens no larger than a sprite frame hand
    # NextRandom zero and negative bounds.
    out.append(case(77, 6, (1024, 768), (10, 10), ticks))
    out.append(case(78, 6, (32, 40), None, ticks))
    out.append(case(79, 3, (1, 1), None, ticks))
    # A flinch cuts a follow-through short and a second spell starts.
    out.append(case(503835235, 6, (320, 200), None, 3000))
    return out


def full_cases(ticks):
    out = quick_cases(ticks)
    for seed in SEEDS:
        for monsters in MONSTERS:
            for screen in SCREENS[:4]:
                out.append(case(seed, monsters, screen, None, ticks))
    for seed in SEEDS[:5]:
        for screen in SCREENS:
            for pv in PREVIEWS:
                out.append(case(seed, 6, screen, pv, ticks))
    # A wide playfield with a narrow view: the hero often finds no monster
    # within the first scan's reach, so spells fly while targetMonster is none.
    for seed in (1, 2, 3, 6, 7):
        out.append(case(seed, 1, (40000, 300), (1024, 300), 3000))
    # Long runs: many bonus labels, replacements and wrapped-around records.
    out.append(case(3, 6, (640, 480), None, 30000))
    out.append(case(65535, 6, (320, 200), (152, 112), 30000))
    # A view larger than the screen: monsters enter beyond the playfield.
    for seed in (3, 4):
        out.append(case(seed, 4, (640, 480), (1024, 768), ticks))
    return out


def small_random_cases(n, rng, ticks):
    """Many quick cases on small screens, where events come thick and fast."""
    out = []
    for _ in range(n):
        w, h = rng.randint(100, 1100), rng.randint(100, 800)
        view = (rng.randint(33, w), rng.randint(41, h)) if rng.random() < 0.3 else None
        out.append(case(rng.randrange(1 << 32), rng.choice([None, 1, 2, 3, 6]),
                        (w, h), view, ticks))
    return out


def random_cases(n, rng, ticks):
    out = []
    for _ in range(n):
        seed = rng.choice([rng.randrange(65536), rng.randrange(1 << 32)])
        monsters = rng.choice([None, rng.randint(-10, 10), rng.randint(1, 6),
                               rng.randint(-(1 << 31), (1 << 31) - 1)])
        w = rng.choice([rng.randint(200, 4000), rng.choice(SCREENS)[0]])
        h = rng.choice([rng.randint(150, 2500), rng.choice(SCREENS)[1]])
        view = None
        r = rng.random()
        if r < 0.3:
            view = (rng.randint(33, w), rng.randint(41, h))
        elif r < 0.45:
            view = rng.choice(PREVIEWS)
        out.append(case(seed, monsters, (w, h), view, rng.randint(ticks, ticks + 3000)))
    return out


def argv_of(c):
    a = ["--seed", str(c["seed"]), "--ticks", str(c["ticks"]),
         "--screen", "%dx%d" % c["screen"]]
    if c["monsters"] is not None:
        a += ["--monsters", str(c["monsters"])]
    if c["view"] is not None:
        a += ["--view", "%dx%d" % c["view"]]
    return a


def broken_invariant(line, monsters):
    """What the scene promises on every line, checked on the trace itself."""
    layers = line["layers"]
    seen = [a["i"] for lay in layers for a in lay] + line["free"]
    if sorted(seen) != list(range(50)):
        return "pool records lost or doubled: %s" % short(seen)
    if not layers[0] or layers[0][0]["i"] != 0 or not layers[0][0]["b"].startswith("Hero"):
        return "the hero is not first in LayerHero"
    if len(layers[2]) != monsters:
        return "%d monsters live, %d configured" % (len(layers[2]), monsters)
    for lay in layers:
        for a in lay:
            if a["frame"] is None or a["frame"] >= 452:
                return "actor %d ends the tick on frame %s" % (a["i"], a["frame"])
    t = line["target"]
    if t is not None and t not in [a["i"] for a in layers[2]]:
        return "targetMonster %d is not a live monster" % t
    if line["dirty"] != 0:
        return "%d pixels left after the erase pass" % line["dirty"]
    return None


def first_difference(path, a, b):
    """Path and both values of the first place where a and b differ."""
    if isinstance(a, dict) and isinstance(b, dict):
        for k in list(a.keys()) + [k for k in b if k not in a]:
            if k not in a or k not in b:
                return path + "." + k, a.get(k, "<missing>"), b.get(k, "<missing>")
            if a[k] != b[k]:
                return first_difference(path + "." + k, a[k], b[k])
        return None
    if isinstance(a, list) and isinstance(b, list):
        for n, (x, y) in enumerate(zip(a, b)):
            if x != y:
                tag = ""
                if isinstance(x, dict) and "i" in x:
                    tag = "(i=%s)" % x["i"]
                if isinstance(x, dict) and isinstance(y, dict) and x.get("i") != y.get("i"):
                    return path + "[%d]" % n, x, y
                return first_difference(path + "[%d]%s" % (n, tag), x, y)
        if len(a) != len(b):
            return path + " length", a, b
        return None
    return path, a, b


def short(v, limit=400):
    s = json.dumps(v, separators=(",", ":"))
    return s if len(s) <= limit else s[:limit] + "..."


def run_case(binary, c):
    """(None when trace and model agree, else a report text; coverage)."""
    model.COVER.clear()
    args = argv_of(c)
    proc = subprocess.Popen([binary] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    report = None
    monsters = min(6, max(1, 2 if c["monsters"] is None else c["monsters"]))
    try:
        for want in model.run(dict(c)):
            line = proc.stdout.readline()
            if not line:
                report = "trace ended before tick %d" % want["tick"]
                break
            got = json.loads(line)
            broken = broken_invariant(got, monsters)
            if broken:
                report = "tick %d: %s" % (want["tick"], broken)
                break
            if got != want:
                where, gv, mv = first_difference("", got, want)
                report = ("tick %d field %s: trace=%s model=%s"
                          % (want["tick"], where.lstrip("."), short(gv), short(mv)))
                break
        else:
            extra = proc.stdout.readline()
            if extra:
                report = "trace printed more lines than the model"
    finally:
        proc.stdout.close()
        proc.kill() if report else None
        rc = proc.wait()
        err = proc.stderr.read()
        proc.stderr.close()
    if report is None and rc != 0:
        report = "trace exit status %d: %s" % (rc, err.strip())
    cover = dict(model.COVER)
    return (None if report is None else "%s\n    %s" % (" ".join(args), report)), cover


# Bad command lines: both must refuse with status 2 and print no trace.
BAD_ARGS = [["--bogus"], ["--seed"], ["--seed", "x"], ["--seed", "+5"],
            ["--seed", "4294967296"], ["--monsters", "2147483648"],
            ["--screen", "65537x100"], ["--screen", "0x768"],
            ["--screen", "1024x-1"], ["--view", "abc"], ["--ticks", "-1"],
            ["--monsters", "two"]]


def check_bad_args(binary):
    problems = []
    for args in BAD_ARGS:
        p = subprocess.run([binary] + args, capture_output=True, text=True)
        if p.returncode != 2 or p.stdout or not p.stderr.strip():
            problems.append("%s: trace status %d, stdout %d bytes, stderr %r"
                            % (" ".join(args), p.returncode, len(p.stdout), p.stderr.strip()))
        try:
            model.parse_args(args)
            problems.append("%s: model accepted it" % " ".join(args))
        except model.UsageError:
            pass
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("binary")
    ap.add_argument("--set", choices=["quick", "full", "none"], default="quick")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--small", type=int, default=0,
                    help="add this many random cases on small screens")
    ap.add_argument("--rng-seed", type=int, default=20240601)
    ap.add_argument("--ticks", type=int, default=2000)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--coverage", action="store_true",
                    help="print how often the model took each rare path")
    ap.add_argument("--keep-going", action="store_true",
                    help="report every differing case, not only the first")
    opt = ap.parse_args()

    cases = {"quick": quick_cases, "full": full_cases,
             "none": lambda t: []}[opt.set](opt.ticks)
    rng = random.Random(opt.rng_seed)
    cases += random_cases(opt.random, rng, opt.ticks)
    cases += small_random_cases(opt.small, rng, opt.ticks)

    failures = check_bad_args(opt.binary)
    for f in failures:
        print("DIFF bad arguments: " + f)

    with ProcessPoolExecutor(max_workers=max(1, opt.jobs)) as pool:
        futures = [pool.submit(run_case, opt.binary, c) for c in cases]
        cover = {}
        for fut in futures:
            r, cv = fut.result()
            for k, v in cv.items():
                cover[k] = cover.get(k, 0) + v
            if r is not None:
                failures.append(r)
                print("DIFF " + r, flush=True)
                if not opt.keep_going:
                    for other in futures:
                        other.cancel()
                    break
    if opt.coverage:
        for k in sorted(cover):
            print("  %8d  %s" % (cover[k], k))
    print("%d cases compared, %d differ" % (len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
