#!/usr/bin/env python3
"""End-to-end tests of nelisav on Wayland: a headless sway (started here, as a
user made for the run when run as root), grim screenshots, the pointer moved
and pressed through the seat, keys typed with wtype.

usage: e2e.py GROUP --nelisav BIN --input-tool BIN [--shots DIR]

GROUP is one of the TestCase classes below. Screenshots land in --shots so
that a person can look at them.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from nested_session import SCREEN as NESTED_SCREEN, NestedDesktop
from sway_session import SwaySession
from weston_session import WestonSession

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from suite import held_run, rendered_frame, run_group, stop, wait_exit, wait_for_frame  # noqa: E402

ARGS = None
MAGENTA = (255, 0, 255)   # sway's background here: whatever shows it is not covered


def pixels(path, crop=None):
    """The PNG's pixels as (width, height, bytes of RGB), cropped to (x, y, w, h)."""
    argv = ["convert", path]
    if crop:
        x, y, w, h = crop
        argv += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    info = subprocess.run(argv + ["-format", "%w %h", "info:"], capture_output=True, text=True, check=True).stdout
    w, h = map(int, info.split())
    raw = subprocess.run(argv + ["-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return w, h, raw


def count(path, crop, *recolour):
    """How many pixels are left not black once recolour (ImageMagick options) ran."""
    argv = ["convert", path]
    if crop:
        x, y, w, h = crop
        argv += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    out = subprocess.run(argv + list(recolour) + ["-fill", "white", "+opaque", "black", "-format",
                                                  "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return round(float(out))


def lit(path, crop=None):
    """Pixels that are neither black nor the background."""
    return count(path, crop, "-fill", "black", "-opaque", "#ff00ff")


def background(path, crop=None):
    return count(path, crop, "-fill", "black", "+opaque", "#ff00ff")


PAGE = os.sysconf("SC_PAGE_SIZE")


def buffer_fourth_bytes(pid):
    """The distinct values of the fourth byte of every pixel in the process's
    wl_shm buffers, read from its memory (the pages the compositor reads:
    those written at least once; a buffer is written whole before its first
    commit, and one never needed is never written)."""
    seen = set()
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb") as mem, \
            open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for line in maps:
            if "memfd:nelisav-buffers" not in line:
                continue
            start, end = (int(a, 16) for a in line.split()[0].split("-"))
            pagemap.seek(start // PAGE * 8)
            entries = pagemap.read((end - start) // PAGE * 8)
            for i in range(0, len(entries), 8):
                if int.from_bytes(entries[i:i + 8], "little") >> 63:   # in memory
                    mem.seek(start + i // 8 * PAGE)
                    seen |= set(mem.read(PAGE)[3::4])
    return seen


def buffer_memory(pid):
    """The process's wl_shm buffers: for each mapping of them, its start and
    how many of its bytes are in memory (pages written at least once)."""
    found, start = [], None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            if "memfd:nelisav-buffers" in line:
                start = int(line.split("-")[0], 16)
            elif start is not None and line.startswith("Rss:"):
                found.append((start, int(line.split()[1]) * 1024))
                start = None
    return found


def buffer_picture(pid, start, size, path):
    """The XRGB buffer of size (w, h) at `start` in the process's memory, as an RGB PNG at path."""
    w, h = size
    with open(f"/proc/{pid}/mem", "rb") as mem:
        mem.seek(start)
        xrgb = mem.read(w * h * 4)
    rgb = bytearray(w * h * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = xrgb[2::4], xrgb[1::4], xrgb[0::4]
    subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", "rgb:-", path], input=bytes(rgb), check=True,
                   timeout=30)
    return path


def context_switches(pid):
    """Every time the process's threads gave up the CPU, as /proc counts them."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/status") as f:
            total += sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
    return total


def asleep_without_timeout(pid):
    """The process waits in poll(2) with no timeout: nothing but an event can wake it."""
    with open(f"/proc/{pid}/syscall") as f:
        fields = f.read().split()
    return fields[0] == "7" and int(fields[3], 16) & 0xFFFFFFFF == 0xFFFFFFFF


class SleepsUnseen:
    """A run nobody can see: once it sleeps without a timeout, it stays asleep."""
    QUIET_SECONDS = 3

    def assert_sleeps(self, proc, session, what):
        # A callback a little late holds the run for a moment as well: asleep, and still
        # asleep at the next look (a tenth of a second later, some six ticks), is the lasting sleep.
        looks = []

        def lasting():
            looks.append((asleep_without_timeout(proc.pid), context_switches(proc.pid)))
            return len(looks) > 1 and looks[-2][0] and looks[-1] == looks[-2]
        session.wait_for(f"{what}: the saver asleep without a timer", lasting)
        before = context_switches(proc.pid)
        time.sleep(self.QUIET_SECONDS)
        self.assertEqual(context_switches(proc.pid) - before, 0, f"{what}: the saver woke")
        self.assertIsNone(proc.poll(), f"{what}: the saver ended")


class WaylandTest(unittest.TestCase):
    OUTPUTS = 1

    @classmethod
    def setUpClass(cls):
        cls.sway = SwaySession(shots=ARGS.shots, input_tool=ARGS.input_tool).start_sway()
        try:
            for _ in range(cls.OUTPUTS - 1):
                cls.sway.add_output()
            cls.sway.start_input()
        except Exception:
            cls.sway.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()

    def setUp(self):
        self.procs = []
        self.ini = os.path.join(self.sway.user.home, ".config", "nelisav", "NELISAV.INI")

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(5)

    def start(self, *args, env=None):
        p = self.sway.start(os.path.abspath(ARGS.nelisav), *args, env=env)
        self.procs.append(p)
        return p

    def assert_still_running(self, proc, what, crop=(0, 0, 1280, 720)):
        """The run read what was just sent to it and went on. Its input is read before each tick's
        drawing is committed, so two new pictures in crop after the input mean the run has seen it;
        the output still covered, and the process up, mean the input did not end the run."""
        before = pixels(self.sway.shot("still-running-0"), crop)[2]
        for n in (1, 2):
            end = time.monotonic() + 10
            while True:
                shot = self.sway.shot(f"still-running-{n}")
                self.assertEqual(background(shot, crop), 0, f"{shot}: {what} uncovered the output")
                now = pixels(shot, crop)[2]
                if now != before:
                    break
                self.assertLess(time.monotonic(), end, f"no new picture for 10 s after {what}")
                time.sleep(0.05)
            before = now
        self.assertIsNone(proc.poll(), f"{what} ended the run")

    def assert_exit(self, proc, code, what, timeout=5):
        rc = wait_exit(proc, timeout)
        self.assertEqual(rc, code, f"{what}: exit code {rc}")
        # The sanitizer build's leak check lists the suppressions it used: that is no message of the program's.
        said = re.sub(r"-{20,}\nSuppressions used:.*?-{20,}\n\n*", "", proc.stderr.read(), flags=re.S)
        self.assertEqual(said, "", f"{what}: {said}")

    def window_of(self, proc, timeout=10):
        """The rectangle of the process's window in sway's tree."""
        return self.sway.wait_for(f"a window of {proc.pid}",
                                  lambda: next((w[2] for w in self.sway.windows() if w[1] == proc.pid), None),
                                  timeout)

    def assert_animated(self, name, crop, within=15.0, changes_within=6.0):
        """A picture that shows sprites, and a later one that differs.

        sway 1.7 headless now and then leaves a full-screen view's output
        unrepainted for a second or so while the client goes on committing
        damaged buffers every frame (seen in the protocol log), so the second
        picture is taken again until it differs, within a bound a saver that
        stopped drawing never meets."""
        end = time.monotonic() + within
        a = self.sway.shot(name + "-1")
        while lit(a, crop) == 0 and time.monotonic() < end:
            time.sleep(0.2)
            a = self.sway.shot(name + "-1")
        self.assertGreater(lit(a, crop), 0, f"{a} shows nothing in {crop}")
        first = pixels(a, crop)[2]
        end = time.monotonic() + changes_within
        while True:
            time.sleep(1.0)
            b = self.sway.shot(name + "-2")
            if pixels(b, crop)[2] != first or time.monotonic() >= end:
                break
        self.assertTrue(pixels(b, crop)[2] != first, f"{a} and {b} are the same for {changes_within:.0f} s")


class Window(WaylandTest):
    def test_animates_follows_resizes_and_closes(self):
        p = self.start("-count", "6", "-window")
        self.window_of(p)
        # sway tiles it over the whole output: the first of its resizes.
        self.sway.wait_for("the tiled size", lambda: self.window_of(p) == (0, 0, 1280, 720))
        self.assert_animated("window-tiled", (0, 0, 1280, 720))
        for size in ((640, 400), (1000, 700)):
            w, h = size
            self.sway.swaymsg(f"[pid={p.pid}]", "floating", "enable,", "resize", "set", str(w), str(h), ",",
                              "move", "position", "0", "0")
            self.sway.wait_for(f"the window at {w}x{h}", lambda: self.window_of(p) == (0, 0, w, h))
            time.sleep(0.5)
            beyond = False
            for i in range(4):
                shot = self.sway.shot(f"window-{w}x{h}-{i}")
                # The picture is the window's new size, background nowhere inside it...
                self.assertEqual(background(shot, (0, 0, w, h)), 0, f"{shot}: the window is not filled")
                # ...and the scene is too: sprites also beyond the half of it.
                beyond = beyond or lit(shot, (w // 2, 0, w - w // 2, h)) > 0 or lit(shot, (0, h // 2, w, h - h // 2)) > 0
                time.sleep(0.4)
            self.assertTrue(beyond, f"{shot}: the scene stays in a corner of the window")
            self.assert_animated(f"window-{w}x{h}-animates", (0, 0, w, h))
        self.assertIsNone(p.poll())
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM")

    def test_escape_q_and_the_close_request_end_it(self):
        for how in ("Escape", "q", "close"):
            with self.subTest(how=how):
                p = self.start("-window")
                try:
                    self.window_of(p)
                    time.sleep(0.5)
                    if how == "close":
                        self.sway.swaymsg(f"[pid={p.pid}]", "kill")
                    else:
                        self.sway.key(how)
                    self.assert_exit(p, 0, how)
                finally:
                    stop(p)

    def test_losing_the_compositor(self):
        own = SwaySession(shots=ARGS.shots).start_sway()
        try:
            p = own.start(os.path.abspath(ARGS.nelisav), "/s")
            own.wait_for("the saver's surface", lambda: own.query("get_outputs") and p.poll() is None and
                         background(own.shot("lost-before")) == 0)
            own.sway.kill()
            own.sway.wait(10)
            self.assertEqual(wait_exit(p), 3)
            self.assertEqual(p.stderr.read(), "nelisav: lost the connection to the Wayland display\n")
        finally:
            own.close()

    def test_backend_choice(self):
        cases = [
            # (arguments, environment, status, what stderr says)
            (["--backend", "nonsense", "-window"], {}, 2, "not a display backend"),
            (["--backend=x11", "-window"], {}, 2, "cannot open the X display"),
            (["--backend", "wayland", "-window"], {"WAYLAND_DISPLAY": "wayland-none"}, 2,
             "cannot connect to the Wayland display"),
            (["-window"], {"WAYLAND_DISPLAY": "wayland-none"}, 3, "cannot connect to the Wayland display"),
            (["-window-id", "0x400001"], {}, 255, "names no X window"),
        ]
        for args, env, status, said in cases:
            with self.subTest(args=args):
                p = self.start(*args, env=env)
                self.assertEqual(wait_exit(p), status)
                self.assertIn(said, p.stderr.read())


    def test_x_windows_are_refused_in_one_line_beside_a_reachable_x_server(self):
        # An X server next to the compositor, and a window of it that exists:
        # the Wayland display has no X windows all the same, and says so.
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                                 "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display = ":" + f.readline().strip()
        try:
            info = subprocess.run(["xwininfo", "-root", "-display", display], capture_output=True, text=True,
                                  check=True, timeout=10).stdout
            root = int(re.search(r"Window id: (0x[0-9a-f]+)", info).group(1), 16)
            for args in (["/p", str(root)], ["-window-id", hex(root)]):
                with self.subTest(args=args):
                    p = self.start(*args, env={"DISPLAY": display})
                    self.assertEqual(wait_exit(p), 255)
                    lines = p.stderr.read().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("names no X window", lines[0])
        finally:
            xvfb.terminate()
            xvfb.wait(10)


class FullScreen(WaylandTest):
    OUTPUTS = 2
    ENV = {}

    def start_saver(self, env=None):
        p = self.start("/s", env=dict(self.ENV, **(env or {})))
        # Up once both outputs are covered: nothing of the background is left.
        end = time.monotonic() + 10
        while time.monotonic() < end:
            shot = self.sway.shot("saver-up")
            if background(shot) == 0:
                break
            time.sleep(0.2)
        self.assertIsNone(p.poll(), "the saver ended")
        return p

    def test_covers_every_output_above_windows_and_hides_the_pointer(self):
        # A window on each output first: the saver goes over them.
        windows = []
        for output in ("HEADLESS-1", "HEADLESS-2"):
            self.sway.swaymsg("focus", "output", output)
            w = self.start("-window")
            self.window_of(w)
            windows.append(w)
        self.sway.swaymsg("focus", "output", "HEADLESS-1")
        self.sway.warp(1280 + 640, 360)   # over the second output: the saver comes up under the pointer
        p = self.start_saver()
        time.sleep(0.5)
        self.assert_animated("saver-first-output", (0, 0, 1280, 720))
        shot = self.sway.shot("saver-second-output", output="HEADLESS-2")
        self.assertEqual(lit(shot), 0, f"{shot}: the second output shows more than black (a window, the pointer)")
        self.assertEqual(background(shot), 0, f"{shot}")
        self.assertIsNone(p.poll())
        for w in windows:
            self.assertIsNone(w.poll(), "a window under the saver ended")

    def test_shows_the_renderers_frame_for_its_seed_and_tick(self):
        # The first output (1280x720) is the playfield; its picture is the renderer's, pixel for pixel.
        seed, ticks = 99, 50
        p = self.start_saver(env=held_run({}, seed, ticks))
        try:
            expected = rendered_frame(ARGS.render, ARGS.shots, "saver-held", seed, ticks, 2, (1280, 720))
            wait_for_frame(self, lambda: self.sway.shot("saver-held", output="HEADLESS-1"), expected)
            self.sway.key("a")
            self.assert_exit(p, 0, "a key on a held run")
        finally:
            stop(p)

    def test_moves_up_to_four_pixels_stay_five_close(self):
        for dx, dy, start in ((4, 0, (640, 360)), (2, -2, (640, 360)), (0, 4, (1900, 300))):
            with self.subTest(move=(dx, dy), over=start):
                self.sway.warp(*start)
                p = self.start_saver()
                try:
                    self.sway.move(dx, dy)
                    self.assert_still_running(p, f"a move of {abs(dx) + abs(dy)} pixels")
                    # Counted from where it started, not from the last move.
                    self.sway.move(1 if dx >= 0 else -1, 0)
                    self.assert_exit(p, 0, "a move of 5 pixels in all")
                finally:
                    stop(p)

    def test_a_key_or_a_click_closes(self):
        for how, over in (("key", 640), ("click", 640), ("right click", 1900), ("key", 1900)):
            with self.subTest(how=how, over=over):
                self.sway.warp(over, 300)
                p = self.start_saver()
                try:
                    time.sleep(0.3)
                    if how == "key":
                        self.sway.key("a")
                    else:
                        self.sway.click("right" if how.startswith("right") else "left")
                    self.assert_exit(p, 0, how)
                finally:
                    stop(p)

    def test_buffers_are_opaque(self):
        # Compositors and screenshot tools that read the buffers as ARGB show what the saver drew.
        p = self.start_saver()
        self.assert_animated("saver-opaque", (0, 0, 1280, 720))
        self.assertEqual(buffer_fourth_bytes(p.pid), {0xFF})

    def test_the_black_output_writes_one_buffer(self):
        # Its picture never changes: one of its buffers is ever written, whatever the compositor holds.
        p = self.start_saver()
        self.assert_animated("saver-black-output", (0, 0, 1280, 720))
        resident = sorted(r for _, r in buffer_memory(p.pid))
        self.assertEqual(len(resident), 2, "one surface on each output")
        self.assertEqual(resident[0], 1280 * 720 * 4, "the black output's buffers")

    def test_a_second_saver_leaves_the_first(self):
        first = self.start_saver()
        second = self.start("/s")
        self.assertEqual(wait_exit(second, 5), 0, "the second saver")
        self.assert_still_running(first, "the second saver")
        self.assert_animated("saver-after-second", (0, 0, 1280, 720))
        first.send_signal(signal.SIGTERM)
        self.assert_exit(first, 0, "SIGTERM")


class FullScreenWithoutLayerShell(FullScreen):
    """Where the compositor has no layer shell (GNOME): a full-screen xdg
    toplevel on each output, by the same rules."""
    ENV = {"NELISAV_WAYLAND_SHELL": "xdg"}

    def test_covers_every_output_above_windows_and_hides_the_pointer(self):
        self.sway.warp(1280 + 640, 360)
        p = self.start_saver()
        time.sleep(0.5)
        self.assert_animated("xdg-saver-first-output", (0, 0, 1280, 720))
        shot = self.sway.shot("xdg-saver-second-output", output="HEADLESS-2")
        self.assertEqual(lit(shot) + background(shot), 0, f"{shot}: the second output is not all black")
        fullscreen = [w for w in self.sway.windows() if w[1] == p.pid and w[3]]
        self.assertEqual(len(fullscreen), 2, f"full-screen windows: {self.sway.windows()}")


class Paced(WaylandTest, SleepsUnseen):
    """Commits wait for the compositor's frame callbacks: a window sway shows
    nowhere (in the scratchpad) gets none, and its run sleeps until it is shown."""

    def test_a_hidden_window_sleeps_and_goes_on_when_shown(self):
        p = self.start("-window")
        self.sway.wait_for("the tiled size", lambda: self.window_of(p) == (0, 0, 1280, 720))
        self.assert_animated("paced-before", (0, 0, 1280, 720))
        self.sway.swaymsg(f"[pid={p.pid}]", "move", "scratchpad")
        self.assert_sleeps(p, self.sway, "in the scratchpad")
        self.sway.swaymsg(f"[pid={p.pid}]", "scratchpad", "show")
        rect = self.window_of(p)
        self.sway.wait_for("the window shown", lambda: not asleep_without_timeout(p.pid))
        self.assert_animated("paced-shown", rect)
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM")


class PowerCompositor:
    """The test compositor that says its outputs are off (as wlroots does on real outputs; sway's headless
    ones cannot be turned off) and goes on answering frame callbacks, as sway headless does."""

    def __init__(self, outputs):
        self.runtime = tempfile.mkdtemp(prefix="nelisav-power-")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, LANG="C.UTF-8")
        self.server = subprocess.Popen([ARGS.power_compositor, str(outputs)], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        self.env["WAYLAND_DISPLAY"] = self.server.stdout.readline().strip()

    def tell(self, command):
        self.server.stdin.write(command + "\n")
        self.server.stdin.flush()
        return self.server.stdout.readline().strip()

    def commits(self):
        return int(self.tell("commits"))

    def wait_for(self, what, condition, timeout=10):
        end = time.monotonic() + timeout
        while not (got := condition()):
            if time.monotonic() > end:
                raise AssertionError(f"{what}: not within {timeout} s")
            time.sleep(0.05)
        return got

    def close(self):
        stop(self.server)
        shutil.rmtree(self.runtime, ignore_errors=True)


class OutputsOff(unittest.TestCase, SleepsUnseen):
    """A compositor that asks for frames while the outputs are off, but says they are off (wlroots' output
    power): the run sleeps while every output its scene is on is off, and goes on when one comes back."""

    def test_sleeps_while_the_scenes_output_is_off(self):
        compositor = PowerCompositor(outputs=2)
        self.addCleanup(compositor.close)
        p = subprocess.Popen([os.path.abspath(ARGS.nelisav), "/s"], env=compositor.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(stop, p)
        # The scene is on the first output, black on the second.
        steps = (("off 2", False), ("off 1", True), ("on 2", True), ("on 1", False))
        for command, sleeps in steps:
            with self.subTest(command=command):
                self.assertEqual(compositor.tell(command), "ok")
                if sleeps:
                    self.assert_sleeps(p, compositor, command)
                    before = compositor.commits()
                    self.assert_sleeps(p, compositor, command)
                    self.assertEqual(compositor.commits(), before, f"{command}: commits while asleep")
                else:
                    before = compositor.commits()
                    compositor.wait_for(f"{command}: pictures again", lambda: compositor.commits() > before + 10)
        p.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(p), 0)
        self.assertEqual(p.stderr.read(), "")


def read_text(path):
    with open(path) as f:
        return f.read()


def black_area(path, crop=None):
    """The bounding box (x, y, w, h) of the picture's black pixels: a saver window's, sprites and all
    (in crop, at its place in it)."""
    argv = ["convert", path]
    if crop:
        x, y, w, h = crop
        argv += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    box = subprocess.run(argv + ["-fill", "white", "+opaque", "black", "-format", "%@", "info:"],
                         capture_output=True, text=True, check=True).stdout
    m = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box.strip())
    if not m:
        return 0, 0, 0, 0   # no black at all
    w, h, x, y = map(int, m.groups())
    return x, y, w, h


def grey_range(path, crop):
    x, y, w, h = crop
    out = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "gray", "-format",
                          "%[fx:minima] %[fx:maxima]", "info:"], capture_output=True, text=True, check=True).stdout
    return tuple(map(float, out.split()))


class Weston(unittest.TestCase, SleepsUnseen):
    """Under a headless weston (no layer shell: the saver is a full-screen xdg
    toplevel; no server-side decorations: the -window frame draws its own)."""

    def test_the_window_has_a_title_bar(self):
        # Tall enough that weston's placement keeps the title bar on the output.
        with WestonSession(shots=ARGS.shots, size=(1280, 900)) as weston:
            p = weston.start(os.path.abspath(ARGS.nelisav), "-window")
            # Until weston's shell has drawn its background, the output is white.
            shot = weston.wait_for("the window's picture", lambda: (lambda s: s if black_area(s)[2:] == (800, 600)
                                                                       else None)(weston.shot("weston-window")))
            x, y, w, h = black_area(shot)
            self.assertGreaterEqual(y, 20, f"{shot}: no room above the window")
            bar = (x, y - 20, w, 20)
            # Drawn over all its width, in no black and none of the background, with a title and buttons on it.
            self.assertEqual(background(shot, bar), 0, f"{shot}: the background shows above the window")
            self.assertEqual(lit(shot, bar), w * 20, f"{shot}: black above the window")
            low, high = grey_range(shot, bar)
            self.assertGreater(high - low, 0.2, f"{shot}: a plain bar without a title")
            p.send_signal(signal.SIGTERM)
            self.assertEqual(wait_exit(p), 0)

    def test_the_saver_sleeps_while_the_output_is_off(self):
        # weston blanks its output after two seconds without input and repaints it no more.
        with WestonSession(shots=ARGS.shots, idle_time=2) as weston:
            p = weston.start(os.path.abspath(ARGS.nelisav), "/s")
            weston.wait_for("the saver's picture", lambda: lit(weston.shot("weston-saver")) > 0)
            self.assert_sleeps(p, weston, "outputs off")
            p.send_signal(signal.SIGTERM)
            self.assertEqual(wait_exit(p), 0)


class Mutter(unittest.TestCase):
    """Under a headless mutter, which copies a buffer when it paints and lets
    it go before the frame callback of its commit: one buffer is all the
    saver ever writes, and it holds the renderer's frame."""

    def test_one_buffer_holds_the_renderers_frame(self):
        seed, ticks, size = 99, 50, NESTED_SCREEN
        with NestedDesktop("mutter", ARGS.shots, headless=True) as mutter:
            p = mutter.start(os.path.abspath(ARGS.nelisav), "/s", env=held_run({}, seed, ticks))
            expected = rendered_frame(ARGS.render, ARGS.shots, "mutter-held", seed, ticks, 2, size)
            shot = os.path.join(ARGS.shots, "mutter-held.png")
            start = mutter.wait_for("the saver's buffers", lambda: buffer_memory(p.pid))[0][0]
            # A frame or two after the held tick the buffer shows it.
            wait_for_frame(self, lambda: buffer_picture(p.pid, start, size, shot), expected)
            picture = size[0] * size[1] * 4
            self.assertEqual([resident for _, resident in buffer_memory(p.pid)], [picture],
                             "the saver wrote more than one buffer")
            self.assertIsNone(p.poll(), "the saver ended")
            p.send_signal(signal.SIGTERM)
            self.assertEqual(wait_exit(p), 0)


class Decorations(WaylandTest):
    """sway offers server-side decorations: the -window frame takes the compositor's (sway says it draws
    them), the full-screen saver asks for none; told to leave them to the client, the frame draws its own."""

    def test_only_the_window_gets_server_side_decorations(self):
        for args, modes in ((["-window"], ["2"]), (["/s"], [])):
            with self.subTest(args=args):
                log = os.path.join(self.sway.user.home, "protocol.log")
                with open(log, "w") as f:
                    p = self.sway.start(os.path.abspath(ARGS.nelisav), *args, env={"WAYLAND_DEBUG": "1"}, stderr=f)
                    self.procs.append(p)
                    self.sway.wait_for("a picture shown", lambda: re.search(r"wl_surface@\d+\.attach\(wl_buffer",
                                                                            read_text(log)))
                    p.send_signal(signal.SIGTERM)
                    self.assertEqual(wait_exit(p), 0)
                said = read_text(log)
                asked = re.findall(r"-> zxdg_decoration_manager_v1@\d+\.get_toplevel_decoration", said)
                self.assertEqual(len(asked), len(modes), "decoration objects asked for")
                told = re.findall(r"zxdg_toplevel_decoration_v1@\d+\.configure\((\d)\)", said)
                self.assertEqual(told, modes, "modes sway said (2: server side)")

    def test_a_compositor_that_answers_client_side_gets_the_frames_own(self):
        # sway's `border csd` tells the window, while it is up, that the client draws them; `border none` takes
        # them back. A floating window on sway's background, so that what is above it shows.
        p = self.start("-window")
        self.sway.wait_for("the tiled size", lambda: self.window_of(p) == (0, 0, 1280, 720))
        # Floating on sway's background, below the output's top edge, at whatever size sway settles on (the
        # client's commits still under way as it floats may give it back its tiled size).
        self.sway.swaymsg(f"[pid={p.pid}]", "floating", "enable,", "move", "position", "100", "100")
        self.sway.wait_for("the floating window", lambda: self.window_of(p)[:2] == (100, 100))
        self.sway.warp(10, 700)   # the pointer left of the window, out of the pictures looked at

        def bar_above(name):
            # The picture's black is the playfield; the 20 rows above it are where a title bar would be.
            shot = self.sway.shot(name)
            x, y, w, h = black_area(shot, (100, 0, 1180, 720))
            return shot, (100 + x, y - 20, w, 20) if y >= 20 else None
        for border, drawn in (("csd", True), ("none", False)):
            with self.subTest(border=border):
                self.sway.swaymsg(f"[pid={p.pid}]", "border", border)

                def shown():
                    shot, bar = bar_above(f"border-{border}")
                    if bar is None:
                        return None
                    is_bar = background(shot, bar) == 0 and grey_range(shot, bar)[1] - grey_range(shot, bar)[0] > 0.2
                    return shot if is_bar == drawn else None
                shot = self.sway.wait_for(f"the window {'with' if drawn else 'without'} its own title bar", shown)
                self.assertIsNone(p.poll(), f"border {border} ended the run")
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM")

    def test_the_title_bar_drawn_by_libdecor_moves_and_closes_the_window(self):
        # A weston in a sway window: it draws no decorations for its clients, and
        # takes sway's pointer, so the frame's own title bar can be clicked.
        config = os.path.join(self.sway.user.home, "nested.ini")
        with open(config, "w") as f:
            f.write("[shell]\npanel-position=none\nbackground-color=0xff00ff00\n")
        weston = self.sway.start("weston", "--backend=wayland-backend.so", "--use-pixman", "--width=1280",
                                 "--height=720", "--socket=wayland-nested", f"--config={config}",
                                 "--shell=desktop-shell.so", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(weston)
        self.sway.wait_for("the nested weston", lambda: os.path.exists(os.path.join(self.sway.runtime, "wayland-nested")))
        self.sway.warp(640, 10)   # over sway's title of weston's window, out of the pictures looked at
        log = os.path.join(self.sway.user.home, "nested-protocol.log")   # copied to the shots when a step fails
        with open(log, "w") as f:
            p = self.sway.start(os.path.abspath(ARGS.nelisav), "-window",
                                env={"WAYLAND_DISPLAY": "wayland-nested", "WAYLAND_DEBUG": "1"}, stderr=f)
        self.procs.append(p)
        inside = (0, 40, 1280, 680)   # weston's output, below its own title bar

        def shown():
            # The rows mostly black are the window's; its edges are where most of them start and end
            # (weston draws its own pointer, which may touch the window).
            w, h, raw = pixels(self.sway.shot("nested-window"), inside)
            rows = [raw[y * w * 3:(y + 1) * w * 3] for y in range(h)]
            ys = [y for y, row in enumerate(rows) if row.count(b"\0\0\0") > 500]
            if len(ys) < 500:
                return None
            run = b"\0" * 30
            left = sorted(rows[y].find(run) // 3 for y in ys)[len(ys) // 2]
            right = sorted((rows[y].rfind(run) + len(run)) // 3 for y in ys)[len(ys) // 2]
            return left, ys[0] + inside[1], right - left, len(ys)
        seen = []

        def settled():   # weston may place the window again as it maps: the same place in two pictures
            seen.append(shown())
            return seen[-1] if len(seen) > 1 and seen[-1] and seen[-1] == seen[-2] else None
        x, y, w, h = self.sway.wait_for("the window in the nested weston", settled)
        # Dragged by its title bar: pressed there, moved once libdecor has asked weston to move the window...
        self.sway.hand("at", x + 200, y - 12)
        self.sway.hand("press")
        self.addCleanup(lambda: shutil.copy(log, ARGS.shots) if os.path.exists(log) else None)
        self.sway.wait_for("the frame's move request",
                           lambda: re.search(r"-> xdg_toplevel@\d+\.move\(", read_text(log)))
        for step in range(1, 11):
            self.sway.hand("at", x + 200 + 10 * step, y - 12 + 5 * step)
        self.sway.hand("release")
        x, y, w, h = self.sway.wait_for("the window moved by the drag",
                                        lambda: (lambda at: at if at and at[:2] == (x + 100, y + 50) else None)(shown()))
        self.assertIsNone(p.poll(), "the drag ended the run")
        # ...and closed by the button at its right end.
        self.sway.hand("at", x + w - 16, y - 12)
        self.sway.hand("press")
        self.sway.hand("release")
        self.assertEqual(wait_exit(p), 0, "the close button")


def title_bar(path):
    """The box (x, y, w, h) of the widest band of rows that are grey across 600 pixels or more (a title
    bar: neither the playfield's black nor a coloured background), or None."""
    w, h, raw = pixels(path)
    rows = []
    for y in range(h):
        row = raw[y * w * 3:(y + 1) * w * 3]
        xs = [x for x in range(0, w, 2) if row[3 * x:3 * x + 3] != b"\0\0\0"
              and max(row[3 * x:3 * x + 3]) - min(row[3 * x:3 * x + 3]) <= 8]
        rows.append((xs[0], xs[-1] + 2) if len(xs) >= 300 else None)
    best, y = None, 0
    while y < h:
        if rows[y] is None:
            y += 1
            continue
        top = y
        while y < h and rows[y] is not None:
            y += 1
        if best is None or y - top > best[3]:
            left, right = rows[(top + y) // 2]
            best = (left, top, right - left, y - top)
    return best if best and best[3] >= 16 else None


class Desktops(unittest.TestCase):
    """-window on GNOME's and KDE's compositors: a title bar by which it is dragged and closed with the
    mouse, drawn by libdecor on mutter (which offers no server-side decorations) and by KWin itself, which
    says it draws them (its xdg-decoration configure, server side)."""

    def test_the_title_bar_moves_and_closes_the_window(self):
        for kind in ("mutter", "kwin"):
            with self.subTest(compositor=kind), NestedDesktop(kind, ARGS.shots) as desktop:
                log = os.path.join(desktop.shots, f"{kind}-protocol.log")
                with open(log, "w") as f:
                    p = desktop.start(os.path.abspath(ARGS.nelisav), "-window", env={"WAYLAND_DEBUG": "1"},
                                      stdout=subprocess.DEVNULL, stderr=f)
                seen = []

                def settled():   # placed and drawn: the same bar in two pictures
                    seen.append(title_bar(desktop.shot("window")))
                    return seen[-1] if len(seen) > 1 and seen[-1] and seen[-1] == seen[-2] else None
                x, y, w, h = desktop.wait_for("title bar", settled, 15)
                self.assertGreaterEqual(w, 800, f"{kind}: a bar narrower than the window")
                said = read_text(log)
                modes = re.findall(r"zxdg_toplevel_decoration_v1@\d+\.configure\((\d)\)", said)
                self.assertEqual(modes[-1:], ["2"] if kind == "kwin" else [], f"{kind}: decoration modes said")
                desktop.pointer("mousemove", str(x + 200), str(y + h // 2), "mousedown", "1")
                for step in range(1, 11):
                    desktop.pointer("mousemove", str(x + 200 + 10 * step), str(y + h // 2 + 5 * step))
                desktop.pointer("mouseup", "1")
                x, y, w, h = desktop.wait_for("bar moved by the drag", lambda: (
                    lambda bar: bar if bar and abs(bar[0] - (x + 100)) <= 2 and abs(bar[1] - (y + 50)) <= 2
                    else None)(title_bar(desktop.shot("moved"))), 15)
                self.assertIsNone(p.poll(), f"{kind}: the drag ended the run")
                desktop.pointer("mousemove", str(x + w - 17), str(y + h // 2), "click", "1")
                self.assertEqual(wait_exit(p, 10), 0, f"{kind}: the close button")


    def test_headless_compositors_decorate_the_window(self):
        # As the idle tests run them: nothing to look at, so what shows the decorations is said on the
        # connection. mutter offers no xdg-decoration: libdecor's own surfaces go above the window's.
        # KWin's configure, server side, is its word that it draws them.
        for kind, drawn_by in (("mutter", r"-> wl_subsurface@\d+\.set_position\(0, -\d+\)"),
                               ("kwin", r"zxdg_toplevel_decoration_v1@\d+\.configure\(2\)")):
            with self.subTest(compositor=kind), NestedDesktop(kind, ARGS.shots, headless=True) as desktop:
                log = os.path.join(desktop.shots, f"{kind}-headless-protocol.log")
                with open(log, "w") as f:
                    p = desktop.start(os.path.abspath(ARGS.nelisav), "-window", env={"WAYLAND_DEBUG": "1"},
                                      stdout=subprocess.DEVNULL, stderr=f)
                # The frame's parts are made one after another (the shadow's picture comes
                # before the title bar's place): what is waited for is the line itself.
                desktop.wait_for(f"{kind}'s decorations on the connection",
                                 lambda: re.search(drawn_by, read_text(log)), 15)
                said = read_text(log)
                if kind == "mutter":
                    self.assertNotIn('"zxdg_decoration_manager_v1"', said)
                p.send_signal(signal.SIGTERM)
                self.assertEqual(wait_exit(p, 10), 0)


class Dialog(WaylandTest):
    def test_settings_dialog_is_a_wayland_window(self):
        p = self.start("/c")
        rect = self.window_of(p)
        # A native client of sway (there is no XWayland here to fall back on).
        shells = [n.get("shell") for n in self.all_nodes() if n.get("pid") == p.pid]
        self.assertEqual(shells, ["xdg_shell"])
        shot = self.sway.shot("dialog")
        self.assertGreater(lit(shot, rect), 0, f"{shot}: the dialog shows nothing")
        self.sway.key("Up")
        # OK, clicked: the left button of the row below the count.
        x, y, w, h = rect
        self.sway.warp(x + w // 4, y + h * 6 // 10)
        self.sway.click()
        self.assert_exit(p, 1, "OK")
        with open(self.ini) as f:
            self.assertIn("CharCnt=3", f.read())

    def all_nodes(self):
        found = []

        def walk(node):
            found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.sway.query("get_tree"))
        return found


class Stuck(WaylandTest):
    """A compositor that stops answering, and one that goes away under the dialog."""

    def test_termination_while_the_compositor_is_stopped(self):
        # A Wayland client's requests never wait on the compositor: every mode ends cleanly (the
        # dialog as Cancel does) within 2 s, and leaves the settings file as it was.
        os.makedirs(os.path.dirname(self.ini), exist_ok=True)
        with open(self.ini, "wb") as f:
            f.write(b"[ScSave Section]\r\nCharCnt=3\r\n")
        for args, sig in ((["/s"], signal.SIGTERM), (["-window"], signal.SIGINT), (["/c"], signal.SIGHUP)):
            with self.subTest(args=args, signal=sig.name):
                p = self.start(*args)
                if args == ["/s"]:
                    self.sway.wait_for("the saver's surface", lambda: background(self.sway.shot("stuck-s")) == 0)
                else:
                    self.window_of(p, timeout=20)
                self.sway.sway.send_signal(signal.SIGSTOP)
                try:
                    p.send_signal(sig)
                    self.assertEqual(wait_exit(p, 2), 0)
                finally:
                    self.sway.sway.send_signal(signal.SIGCONT)
                with open(self.ini, "rb") as f:
                    self.assertEqual(f.read(), b"[ScSave Section]\r\nCharCnt=3\r\n")

    def test_the_dialog_losing_its_compositor(self):
        own = SwaySession(shots=ARGS.shots).start_sway()
        try:
            p = own.start(os.path.abspath(ARGS.nelisav), "/c")
            own.wait_for("the dialog's window", lambda: any(w[1] == p.pid for w in own.windows()))
            own.sway.kill()
            own.sway.wait(10)
            status = wait_exit(p)
            said = p.stderr.read()
            self.assertEqual((status, said), (3, "nelisav: lost the connection to the Wayland display\n"))
        finally:
            own.close()


class Reopen(WaylandTest):
    COLOUR = (0x20, 0x60, 0xA0)   # what the tool fills its full-screen window with

    def test_the_display_opens_again_in_the_same_process(self):
        # A second connection finds its own globals, outputs, seat and
        # keymap: its full-screen window covers the output, shown opaque, and
        # a key reaches it.
        p = self.sway.start(os.path.abspath(ARGS.reopen_tool))
        self.procs.append(p)
        for round in (1, 2):
            line = p.stdout.readline().strip()
            self.assertEqual(line, f"shown {round}", p.stderr.read() if not line else "")
            shot = self.sway.wait_for(f"round {round}'s colour over the whole output",
                                      lambda: self.uniform(self.sway.shot(f"reopen-{round}")))
            self.sway.key("a")
            self.assertEqual(p.stdout.readline().strip(), f"key {round}")
        self.assertEqual(wait_exit(p), 0)
        self.assertEqual(p.stderr.read(), "")

    def uniform(self, shot):
        w, h, raw = pixels(shot)
        return shot if raw == bytes(self.COLOUR) * (w * h) else None


class UnusableCompositor(unittest.TestCase):
    """A compositor the saver cannot run on: one line naming what it lacks,
    and the status of a lost display (3), for the saver and the -window frame."""

    def test_no_outputs(self):
        with SwaySession(shots=ARGS.shots, outputs=0) as sway:
            p = sway.start(os.path.abspath(ARGS.nelisav), "/s")
            self.assertEqual(wait_exit(p, 10), 3)
            self.assertEqual(p.stderr.read(), "nelisav: the Wayland compositor has no outputs to show the saver on\n")

    def test_a_missing_global_is_named(self):
        offered = ("wl_compositor", "wl_shm", "xdg_wm_base")
        for missing in offered:
            for mode in ("/s", "-window"):
                with self.subTest(missing=missing, mode=mode), tempfile.TemporaryDirectory() as runtime:
                    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8")
                    server = subprocess.Popen([ARGS.bare_compositor, *(g for g in offered if g != missing)], env=env,
                                              stdout=subprocess.PIPE, text=True)
                    try:
                        env["WAYLAND_DISPLAY"] = server.stdout.readline().strip()
                        p = subprocess.Popen([os.path.abspath(ARGS.nelisav), mode], env=env, stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                        try:
                            self.assertEqual(wait_exit(p, 10), 3)
                            self.assertEqual(p.stderr.read(), f"nelisav: the Wayland compositor offers no {missing}\n")
                        finally:
                            stop(p)
                    finally:
                        stop(server)


def main():
    def options(ap):
        ap.add_argument("--input-tool", required=True)
        ap.add_argument("--reopen-tool", required=True)
        ap.add_argument("--bare-compositor", required=True)
        ap.add_argument("--power-compositor", required=True)
    run_group(sys.modules[__name__], options)


if __name__ == "__main__":
    main()
