#!/usr/bin/env python3
"""How often nelisav wakes while nobody can see it, beside the same mode seen.

A wake is a voluntary context switch: the sum of voluntary_ctxt_switches over
the threads in /proc/PID/task/*/status, counted over the interval (default
10 s) after a settle of 2 s once the run is up (and once more after it was
hidden). Each hidden case has its mode seen as a reference row.

Under Xvfb at 1920x1080 (the DPMS stand-in tests/x11/fake_dpms.cpp preloaded
into every run, so that the monitor's power is what a file says):
  -window seen, its frame unmapped (xdotool windowunmap), and covered by a
  screen-sized window of another client (mapped on top, with no window
  manager); /s seen, and with the monitor off (the run asks for the power
  level once a second, so it wakes for that); -window-id drawing into another
  client's window, seen and with that window unmapped.
Under Wayland, when the compositor can be started (as the test user the
Wayland tests use, tests/wayland/*_session.py):
  a headless sway at 1920x1080: -window tiled and seen, and moved to the
  scratchpad (shown nowhere); a headless weston at 1920x1080: /s seen, and
  with its output blanked by weston's idle timeout.

With --before, an older build takes each case right after the new one.

usage: measure.py NELISAV_BINARY [--before OLD_BINARY] [--seconds 10] [--settle 2] [--out docs/performance.md]

The table replaces what stands between the unseen-wakes markers of the output file.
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
sys.path.insert(0, os.path.join(ROOT, "bench", "cpu"))
sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
from measure import build, build_parent, end, labelled_builds, replace_between, start_xvfb  # noqa: E402

SCREEN = (1920, 1080)
WESTON_IDLE = 2   # seconds without input before weston blanks its output


def wakes(pid):
    """Voluntary context switches of the process's threads so far (a thread that has ended takes its own along)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def count(proc, settle, seconds):
    """(wakes over about `seconds` after `settle`, the seconds they were counted over), or (None, why not)."""
    time.sleep(settle)
    if proc.poll() is not None:
        return None, f"ended early with {proc.returncode}"
    before, t0 = wakes(proc.pid), time.monotonic()
    time.sleep(seconds)
    if proc.poll() is not None:
        return None, f"ended early with {proc.returncode}"
    return wakes(proc.pid) - before, time.monotonic() - t0


def wait_until(what, condition, proc, timeout=30):
    end_at = time.monotonic() + timeout
    while time.monotonic() < end_at:
        value = condition()
        if value:
            return value
        if proc is not None and proc.poll() is not None:
            raise RuntimeError(f"{what}: the program ended with {proc.returncode}")
        time.sleep(0.1)
    raise RuntimeError(f"{what}: not within {timeout} s")


class X11:
    """One Xvfb and the helpers the cases use: another client's window, and the DPMS stand-in."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.window_tool = build_parent(workdir)
        fake_dpms = build(workdir, "libfake-dpms.so", os.path.join(ROOT, "tests", "x11", "fake_dpms.cpp"),
                          ["-shared", "-fPIC", "-lX11"])
        self.power = os.path.join(workdir, "power")
        self.xvfb, display = start_xvfb("%dx%d" % SCREEN)
        self.env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=workdir, LD_PRELOAD=fake_dpms,
                        FAKE_DPMS_FILE=self.power)
        self.tool_env = dict(os.environ, DISPLAY=display)
        self.helpers = []

    def close(self):
        self.end_helpers()
        self.xvfb.terminate()
        self.xvfb.wait()

    def end_helpers(self):
        for h in self.helpers:
            h.stdin.close()   # its window goes with it
            h.wait()
        self.helpers = []
        if os.path.exists(self.power):
            os.remove(self.power)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.tool_env, capture_output=True, text=True,
                              timeout=10).stdout

    def window(self, name, proc):
        return wait_until(f"a window named {name}", lambda: self.xdotool("search", "--onlyvisible", "--name", name)
                          .split()[:1], proc)[0]

    def foreign(self, width, height):
        """A window of another client, mapped on top of what is there; its id."""
        h = subprocess.Popen([self.window_tool, str(width), str(height)], env=self.tool_env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.helpers.append(h)
        return h.stdout.readline().strip()

    def cases(self):
        """(situation, start(binary) -> (proc, the window it shows in), hide(window) or None)."""
        def run(*args):
            return lambda binary: self.start([binary, *args], "^Screen Saver$" if args[0] == "/s" else "^nelisav$")

        def inside_foreign(binary):
            parent = self.foreign(640, 480)
            return subprocess.Popen([binary, "-window-id", parent], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), parent

        def unmap(window):
            self.xdotool("windowunmap", window)

        def cover(window):
            self.foreign(*SCREEN)

        def monitor_off(window):
            with open(self.power + ".new", "w") as f:
                f.write("off\n")
            os.replace(self.power + ".new", self.power)

        return [
            ("Xvfb: -window, seen", run("-window"), None),
            ("Xvfb: -window, its frame unmapped", run("-window"), unmap),
            ("Xvfb: -window, covered by another client's window", run("-window"), cover),
            ("Xvfb: /s, seen", run("/s"), None),
            ("Xvfb: /s, the monitor off (DPMS; asked once a second)", run("/s"), monitor_off),
            ("Xvfb: -window-id in another client's 640x480 window, seen", inside_foreign, None),
            ("Xvfb: -window-id, that window unmapped", inside_foreign, unmap),
        ]

    def start(self, argv, name):
        proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            return proc, self.window(name, proc)
        except RuntimeError:
            end(proc)
            raise


def measure_x11(builds, settle, seconds, rows):
    workdir = tempfile.mkdtemp(prefix="nelisav-unseen-")
    x = X11(workdir)
    try:
        for situation, start, hide in x.cases():
            for label, binary in builds:
                one_case(rows, label, situation, lambda: start(binary), hide, settle, seconds, after=x.end_helpers)
    finally:
        x.close()
        shutil.rmtree(workdir, ignore_errors=True)


def one_case(rows, label, situation, start, hide, settle, seconds, after=lambda: None):
    """The row of one run: started, settled, hidden (when hide is given) and settled again, counted."""
    proc = None
    try:
        proc, window = start()
        if hide:
            time.sleep(settle)   # up and drawing before it is hidden
            hide(window)
        got = count(proc, settle, seconds)
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        got = None, str(e)
    finally:
        if proc is not None:
            end(proc)
        after()
    print(label, situation, got, file=sys.stderr)
    rows.append((label, situation) + got)


def measure_sway(builds, settle, seconds, rows):
    from sway_session import SwaySession

    def in_sway(sway, binary):
        proc = sway.start(binary, "-window", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sway.wait_for("its window", lambda: any(w[1] == proc.pid for w in sway.windows()), timeout=30)
        return proc, proc.pid

    def to_scratchpad(pid):
        sway.swaymsg(f"[pid={pid}]", "move", "scratchpad")

    cases = [("sway: -window, tiled and seen", None), ("sway: -window, in the scratchpad", to_scratchpad)]
    try:
        with SwaySession(size=SCREEN) as sway:
            for situation, hide in cases:
                for label, binary in builds:
                    one_case(rows, label, situation, lambda: in_sway(sway, binary), hide, settle, seconds)
    except Exception as e:   # no sway here, or it would not start: the rows say so
        for situation, _ in cases:
            for label, _ in builds:
                if not any(r[:2] == (label, situation) for r in rows):
                    rows.append((label, situation, None, f"sway: {e}"))


def measure_weston(builds, settle, seconds, rows):
    from weston_session import WestonSession

    def in_weston(weston, binary):
        proc = weston.start(binary, "/s", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return proc, None

    # weston blanks its output WESTON_IDLE s after it starts, and only input would light it again: the run
    # in that session waits out the idle time between its two settles.
    def blanked(_):
        time.sleep(WESTON_IDLE)

    cases = [("weston: /s, seen", 0, None),
             (f"weston: /s, its output blanked (idle after {WESTON_IDLE} s)", WESTON_IDLE, blanked)]
    for situation, idle, hide in cases:
        try:
            with WestonSession(size=SCREEN, idle_time=idle) as weston:
                for label, binary in builds:
                    one_case(rows, label, situation, lambda: in_weston(weston, binary), hide, settle, seconds)
        except Exception as e:
            for label, _ in builds:
                if not any(r[:2] == (label, situation) for r in rows):
                    rows.append((label, situation, None, f"weston: {e}"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nelisav")
    ap.add_argument("--before", help="an older nelisav build that takes each case after the new one")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--settle", type=float, default=2)
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    args = ap.parse_args()
    builds = labelled_builds(args.nelisav, args.before)

    rows = []   # (program, situation, wakes over the interval, its seconds) or (..., None, why not)
    measure_x11(builds, args.settle, args.seconds, rows)
    measure_sway(builds, args.settle, args.seconds, rows)
    measure_weston(builds, args.settle, args.seconds, rows)

    lines = [f"Measured by `bench/unseen/measure.py`: the program's wakes (voluntary context switches of all its "
             f"threads, from /proc) over {args.seconds:g} s, counted {args.settle:g} s after it was up and again "
             "after it was hidden; the same mode seen as the reference. Under Xvfb at 1920x1080x24 with a DPMS "
             "stand-in preloaded; sway and weston headless at 1920x1080 (pixman renderer).", "",
             "| program | situation | wakes over the interval | wakes a second |", "|---|---|---|---|"]
    for program, situation, woke, span in rows:
        if woke is None:
            lines.append(f"| {program} | {situation} | {str(span).splitlines()[0] or '-'} | - |")
        else:
            lines.append(f"| {program} | {situation} | {woke} | {woke / span:.1f} |")
    replace_between(args.out, "unseen-wakes", "\n".join(lines))


if __name__ == "__main__":
    main()
