#!/usr/bin/env python3
"""End-to-end tests of nelisav on a real X server (Xvfb, started here).

usage: e2e.py GROUP --nelisav BIN --window-tool BIN --flood-tool BIN --late-manager BIN --xsettings-tool BIN [--shots DIR]

GROUP is one of the TestCase classes below. Every process runs under a
timeout; screenshots land in --shots so that a person can look at them.
"""
import ctypes
import itertools
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from test_user import TestUser  # noqa: E402
from suite import held_run, rendered_frame, run_group, stop, wait_exit, wait_for_frame  # noqa: E402

ARGS = None
SCREEN_W, SCREEN_H = 1920, 1080
DIALOG_TITLE = "^NELIのモンスターをぶっとばせ$"
ENGLISH_TITLE = "NELI: Knock Out the Monsters"
JAPANESE_TITLE = "NELIのモンスターをぶっとばせ"


def in_locale(env, lang):
    """The environment with LANG alone choosing the locale."""
    env = dict(env, LANG=lang)
    for key in ("LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE"):
        env.pop(key, None)
    return env


class XSession:
    """One Xvfb with its own display number, and helpers around it."""

    def __init__(self, size=(SCREEN_W, SCREEN_H), depth=24, more_screens=()):
        read_fd, write_fd = os.pipe()
        screens = []
        for n, (w, h) in enumerate(more_screens, 1):
            screens += ["-screen", str(n), f"{w}x{h}x{depth}"]
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size[0]}x{size[1]}x{depth}", *screens,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.config = tempfile.mkdtemp(prefix="nelisav-x11-")
        self.env = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=self.config)
        self.env.pop("XSCREENSAVER_WINDOW", None)
        self.env.pop("NELISAV_FULL_PRESENT", None)

    def close(self):
        self.server.terminate()
        self.server.wait(10)
        shutil.rmtree(self.config, ignore_errors=True)

    def tool(self, *argv, timeout=10, check=False):
        r = subprocess.run(list(argv), env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and r.returncode != 0:
            raise AssertionError(f"{argv} failed: {r.stderr}")
        return r.stdout

    def start(self, *args, env=None):
        return subprocess.Popen([ARGS.nelisav, *args], env=env or self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def run(self, *args, timeout=10, env=None):
        r = subprocess.run([ARGS.nelisav, *args], env=env or self.env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=timeout)
        return r.returncode, r.stderr

    def windows(self, name):
        out = self.tool("xdotool", "search", "--onlyvisible", "--name", name)
        return [int(w) for w in out.split()]

    def wait_window(self, name, proc=None, timeout=30):
        # A loaded CI machine can take seconds to start a GTK program; a process
        # that died instead is reported at once, with what it printed.
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.windows(name)
            if found:
                return found[0]
            if proc is not None and proc.poll() is not None:
                raise AssertionError(f"no window named {name!r}: the program ended with {proc.returncode}: "
                                     f"{proc.stderr.read()!r}")
            time.sleep(0.1)
        said = ""
        if proc is not None:
            proc.kill()
            said = f"; the program printed {proc.communicate(timeout=10)[1]!r}"
        raise AssertionError(f"no window named {name!r} appeared in {timeout} s{said}")

    def geometry(self, xid):
        info = self.tool("xwininfo", "-id", str(xid))
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")

    def viewable(self, xid):
        """Whether the window is mapped and all its ancestors are (xwininfo's map state); False when it is gone."""
        which = ["-root"] if xid == "root" else ["-id", str(xid)]
        r = subprocess.run(["xwininfo", *which], env=self.env, capture_output=True, text=True, timeout=10)
        return r.returncode == 0 and "Map State: IsViewable" in r.stdout

    def children(self, xid):
        out = self.tool("xwininfo", "-children", "-id", str(xid))
        return re.findall(r'(0x[0-9a-f]+) "([^"]*)".*?(\d+)x(\d+)\+', out)

    def shot(self, what, name):
        path = os.path.join(ARGS.shots, name + ".png")
        self.tool("import", "-window", str(what), path, check=True, timeout=20)
        return path

    @staticmethod
    def mean(path):
        return float(subprocess.run(["convert", path, "-format", "%[fx:mean]", "info:"], capture_output=True,
                                    text=True, check=True).stdout)

    @staticmethod
    def differing_pixels(a, b):
        r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
        return float(r.stderr.split()[0])

    def pointer(self):
        out = self.tool("xdotool", "getmouselocation", "--shell")
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"])


class NestedSession(XSession):
    """Xephyr with Xinerama, nested in an Xvfb of its own: one X screen whose heads only Xinerama
    lists (RandR reports one monitor, the first head). heads: (width, height, x, y), the first at 0, 0."""

    def __init__(self, heads):
        self.host = XSession((4096, 1536))
        argv = ["Xephyr", "-displayfd", None, "+xinerama", "-nolisten", "tcp", "-noreset"]
        for i, (w, h, x, y) in enumerate(heads):
            if i:
                argv += ["-origin", f"{x},{y}"]
            argv += ["-screen", f"{w}x{h}"]
        read_fd, write_fd = os.pipe()
        argv[2] = str(write_fd)
        self.server = subprocess.Popen(argv, env=self.host.env, pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.host.close()
            raise RuntimeError("Xephyr did not start")
        self.display = ":" + number
        self.config = tempfile.mkdtemp(prefix="nelisav-x11-")
        self.env = dict(self.host.env, DISPLAY=self.display, XDG_CONFIG_HOME=self.config)

    def close(self):
        super().close()
        self.host.close()


class ServerSaver:
    """The X server's own screen saver as MIT-SCREEN-SAVER reports it to any client."""

    class Info(ctypes.Structure):
        _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                    ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]

    def __init__(self, display):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xss = ctypes.CDLL("libXss.so.1")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(self.Info)]
        self.dpy = self.xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open {display}")

    def close(self):
        self.xlib.XCloseDisplay(self.dpy)

    def query(self):
        """(state, idle ms): state "off", "on" (blanking now) or "disabled"."""
        info = self.Info()
        self.xss.XScreenSaverQueryInfo(self.dpy, self.xlib.XDefaultRootWindow(self.dpy), ctypes.byref(info))
        return ("off", "on", "disabled")[info.state], info.idle


def sprite_sizes(path, crop=None):
    """The width and height of each lit shape in a picture (a sprite, its holes closed)."""
    cut = ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"] if crop else []
    out = subprocess.run(["convert", path, *cut, "-threshold", "1%", "-morphology", "Close", "Square:3",
                          "-define", "connected-components:verbose=true", "-connected-components", "8", "null:"],
                         capture_output=True, text=True, check=True).stdout
    return [(int(m.group(1)), int(m.group(2)))
            for m in re.finditer(r"^\s*\d+: (\d+)x(\d+)\+\d+\+\d+ .* srgb\(255,255,255\)", out, re.M)]


def hero_at_full_size(sizes):
    """The hero is 64x80 with a staff; squeezed in either direction no shape is both this wide and tall,
    and stretched twice it is taller than this."""
    return any(w >= 40 and 50 <= h <= 110 for w, h in sizes)


def split_into_two_monitors(x):
    """A 1280x1024 primary and a 1024x768 monitor to its right, on a 2304x1024 screen; the root magenta."""
    x.tool("xrandr", "--setmonitor", "*LEFT", "1280/338x1024/270+0+0", "screen", check=True)
    x.tool("xrandr", "--setmonitor", "RIGHT", "1024/270x768/203+1280+0", "none", check=True)
    x.tool("xsetroot", "-solid", "#ff00ff", check=True)


def desktop_shows(path, rect):
    """Whether any pixel of the root's magenta shows inside rect (x, y, w, h) of the picture."""
    x, y, w, h = rect
    out = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-fill", "black",
                          "+opaque", "#ff00ff", "-format", "%[fx:maxima]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out) > 0


class XTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XSession()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.procs = []
        self.ini_dir = os.path.join(self.x.config, "nelisav")
        shutil.rmtree(self.ini_dir, ignore_errors=True)
        os.makedirs(self.ini_dir)
        self.ini = os.path.join(self.ini_dir, "NELISAV.INI")

    def tearDown(self):
        for p in self.procs:
            stop(p)

    def start(self, *args, env=None):
        p = self.x.start(*args, env=env)
        self.procs.append(p)
        return p

    def start_xsettings(self, scale):
        """A desktop's XSETTINGS manager saying Gdk/WindowScalingFactor `scale`, until stop()ped."""
        tool = subprocess.Popen([ARGS.xsettings_tool, "Gdk/WindowScalingFactor", str(scale)], env=self.x.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.procs.append(tool)
        self.assertEqual(tool.stdout.readline().strip(), "ready", "the XSETTINGS manager did not start")
        return tool

    def assert_animated(self, what, name, within=20.0):
        """A picture that is not black, and one a second later that is not the same.

        The first frame can come late on a loaded machine (a window is mapped
        before its scene is set up), and a window larger than the screen can
        show only black for a second or more while every sprite is in its part
        off the screen; so pictures are taken until one shows something. A
        saver that never draws stays black for the whole bound."""
        end = time.monotonic() + within
        a = self.x.shot(what, name + "-1")
        while self.x.mean(a) == 0.0 and time.monotonic() < end:
            time.sleep(0.2)
            a = self.x.shot(what, name + "-1")
        self.assertGreater(self.x.mean(a), 0.0, f"{a} is black, and every picture for {within:.0f} s was")
        time.sleep(1.0)
        b = self.x.shot(what, name + "-2")
        self.assertGreater(self.x.differing_pixels(a, b), 0, f"{a} and {b} are the same")

    def wait_drawn(self, xid, proc, name, within=20.0):
        """Until the window is mapped and shows something other than black: the run is up and ticking."""
        end = time.monotonic() + within
        while not (self.x.viewable(xid) and self.x.mean(self.x.shot(xid, name)) > 0.0):
            self.assertIsNone(proc.poll(), f"the run ended before {name} showed the scene")
            self.assertLess(time.monotonic(), end, f"{name} shows no scene after {within:.0f} s")
            time.sleep(0.1)

    def assert_still_running(self, proc, what, xid):
        """The run read what was just sent to it and went on. Its input is read before each tick's
        drawing goes out, so two new pictures in the window after the input mean the run has seen it;
        the window still there, and the process, mean the input did not end the run."""
        before = self.x.shot(xid, "still-running-0")
        for n in (1, 2):
            end = time.monotonic() + 10
            while True:
                self.assertTrue(self.x.viewable(xid), f"{what} took the window away")
                now = self.x.shot(xid, f"still-running-{n}")
                if self.x.differing_pixels(before, now) > 0:
                    break
                self.assertLess(time.monotonic(), end, f"no new picture for 10 s after {what}")
                time.sleep(0.05)
            before = now
        self.assertTrue(self.x.viewable(xid), f"{what} took the window away")
        self.assertIsNone(proc.poll(), f"{what} ended the run")

    def assert_shows_frame(self, xid, name, seed, ticks, monsters, screen, view=None):
        """The window shows the renderer's frame of this seed and tick, pixel for pixel."""
        expected = rendered_frame(ARGS.render, ARGS.shots, name, seed, ticks, monsters, screen, view)
        wait_for_frame(self, lambda: self.x.shot(xid, name), expected)

    def assert_exit(self, proc, code, what, timeout=5):
        rc = wait_exit(proc, timeout)
        self.assertEqual(rc, code, f"{what}: exit code {rc}")
        self.assertNotIn("X Error", proc.stderr.read(), what)


class FullScreen(XTest):
    def start_saver(self, *extra, env=None):
        p = self.start("/s", *extra, env=env)
        w = self.x.wait_window("^Screen Saver$", p)
        self.wait_drawn(w, p, "fullscreen-up")
        return p, w

    def test_shows_the_renderers_frame_for_its_seed_and_tick(self):
        # (seed, monsters, tick): the default count, and a crowd that has met in fights by then.
        for seed, monsters, ticks in [(1, 2, 40), (4321, 6, 150)]:
            with self.subTest(seed=seed, monsters=monsters):
                p, w = self.start_saver("-count", str(monsters), env=held_run(self.x.env, seed, ticks))
                self.assert_shows_frame(w, f"fullscreen-seed{seed}", seed, ticks, monsters, (SCREEN_W, SCREEN_H))
                self.x.tool("xdotool", "key", "a")
                self.assert_exit(p, 0, "a key on a held run")

    def test_covers_the_screen_and_animates(self):
        p, w = self.start_saver()
        self.assertEqual(self.x.geometry(w), (0, 0, SCREEN_W, SCREEN_H))
        self.assert_animated("root", "fullscreen")
        self.x.tool("xdotool", "key", "a")
        self.assert_exit(p, 0, "a key")

    def test_mouse_moves_up_to_four_pixels_stay(self):
        p, w = self.start_saver()
        self.x.tool("xdotool", "mousemove_relative", "--", "2", "1")
        self.x.tool("xdotool", "mousemove_relative", "--", "1", "0")   # 4 from where it started
        self.assert_still_running(p, "a 4-pixel move", w)
        self.x.tool("xdotool", "mousemove_relative", "--", "0", "1")   # 5
        self.assert_exit(p, 0, "a 5-pixel move")

    def test_input_closes(self):
        root = self.x.tool("xwininfo", "-root").split("Window id: ")[1].split()[0]
        cases = [
            ("key", ["xdotool", "key", "space"]),
            ("alt combination", ["xdotool", "key", "alt+x"]),
            ("left button", ["xdotool", "click", "1"]),
            ("right button", ["xdotool", "click", "3"]),
            ("middle button", ["xdotool", "click", "2"]),
            ("focus loss", ["xdotool", "windowfocus", root]),
        ]
        for what, action in cases:
            with self.subTest(what):
                p, _ = self.start_saver()
                self.x.tool(*action)
                self.assert_exit(p, 0, what)

    def test_every_mouse_button_closes(self):
        # The wheel (4, 5), sideways scrolling (6, 7) and the side buttons (8, 9) are buttons too.
        for button in range(4, 10):
            with self.subTest(button=button):
                p, _ = self.start_saver()
                self.x.tool("xdotool", "click", str(button))
                self.assert_exit(p, 0, f"button {button}")

    def test_bad_settings_files_fall_back(self):
        cases = [
            ("malformed", lambda: open(self.ini, "wb").write(b"\x00\xff[ScSave Section\nCharCnt==\n\x1b")),
            ("unreadable (a directory)", lambda: os.makedirs(self.ini)),
            ("out of range", lambda: open(self.ini, "w").write("[ScSave Section]\nCharCnt=99\n")),
        ]
        for what, make in cases:
            with self.subTest(what):
                shutil.rmtree(self.ini_dir, ignore_errors=True)
                os.makedirs(self.ini_dir)
                make()
                p, _ = self.start_saver()
                self.assert_animated("root", "fullscreen-" + what.split()[0])
                self.x.tool("xdotool", "key", "a")
                self.assert_exit(p, 0, what)

    def test_termination_signal_ends_cleanly(self):
        p, _ = self.start_saver()
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM")

    def test_dpms_powers_down_at_the_users_timeout_while_the_servers_saver_is_held(self):
        # The server's saver at 3 s is held off; the monitor still goes to standby at 5 s and off at 7 s
        # of no input, as the user set DPMS (a stand-in for the extension Xvfb lacks).
        self.x.tool("xset", "s", "3", check=True)
        self.addCleanup(self.x.tool, "xset", "s", "default")
        power = os.path.join(self.x.config, "dpms-power")
        env = dict(self.x.env, LD_PRELOAD=ARGS.fake_dpms, FAKE_DPMS_FILE=power, FAKE_DPMS_TIMEOUTS="5 0 7",
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        self.addCleanup(lambda: os.path.exists(power) and os.remove(power))
        server = ServerSaver(self.x.display)
        self.addCleanup(server.close)
        self.x.tool("xdotool", "mousemove", "310", "300")
        last_input = time.monotonic()
        p, w = self.start_saver(env=env)
        levels = []
        end = time.monotonic() + 30
        while not levels or levels[-1] != "off":
            if not levels:   # once the monitor is dark, the server's saver may start unseen
                self.assertNotEqual(server.query()[0], "on", "the server blanked while the saver ran")
            if os.path.exists(power):
                with open(power) as f:
                    level = f.read().strip()
                if not levels or levels[-1] != level:
                    levels.append(level)
                    self.assertGreaterEqual(time.monotonic() - last_input, {"standby": 5, "off": 7}[level] - 0.5,
                                            f"{level} before its timeout")
            self.assertLess(time.monotonic(), end, f"the monitor went only to {levels}")
            time.sleep(0.1)
        self.assertEqual(levels, ["standby", "off"])
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM")

    def test_a_popup_mapped_over_it_is_put_below(self):
        # A white override-redirect window, as notification popups are, mapped after the saver is up.
        seed, ticks = 9, 50
        p, w = self.start_saver(env=held_run(self.x.env, seed, ticks))
        popup = subprocess.Popen([ARGS.window_tool, "400", "300", "-1", "popup", "Notification", "override-redirect"],
                                 env=self.x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.procs.append(popup)
        popup_xid = int(popup.stdout.readline())
        self.assertTrue(self.x.viewable(popup_xid))
        self.assert_shows_frame("root", "popup-below", seed, ticks, 2, (SCREEN_W, SCREEN_H))
        self.x.tool("xdotool", "key", "a")
        self.assert_exit(p, 0, "a key")

    def test_a_window_manager_that_takes_it_in_late_sees_its_focus_come_in(self):
        # A compositor's manager hands the keyboard to the X window it saw take the focus; one that
        # began to watch only after the saver took it hears of it still, and the saver, still the
        # one focused, goes on.
        p, w = self.start_saver()
        said = self.x.tool(ARGS.late_manager, str(w), "10", timeout=30, check=True)
        self.assertEqual(said.strip(), "focus came in")
        self.assert_still_running(p, "the focus handed on again", w)
        self.x.tool("xdotool", "key", "a")
        self.assert_exit(p, 0, "a key after the focus was handed on")

    def test_the_servers_own_saver_waits_while_it_runs(self):
        # A 6 s server timeout: by 8 s without input the server would have blanked over the scene.
        self.x.tool("xset", "s", "6", check=True)
        self.addCleanup(self.x.tool, "xset", "s", "default")
        server = ServerSaver(self.x.display)
        self.addCleanup(server.close)
        seed, ticks = 5, 30
        self.x.tool("xdotool", "mousemove", "300", "300")   # the last input: the server's count starts here
        last_input = time.monotonic()
        p, w = self.start_saver(env=held_run(self.x.env, seed, ticks))
        # The saver may reset the server's count, so 8 s are counted here.
        while time.monotonic() < last_input + 8:
            self.assertNotEqual(server.query()[0], "on", "the server blanked while the saver ran")
            time.sleep(0.2)
        self.assert_shows_frame("root", "server-saver-held-off", seed, ticks, 2, (SCREEN_W, SCREEN_H))
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM")
        # Its own again: with no input since, the server blanks.
        end = time.monotonic() + 20
        while server.query()[0] != "on":
            self.assertLess(time.monotonic(), end, "the server's saver did not start after the run ended")
            time.sleep(0.2)


class SingleInstance(XTest):
    def wait_second_saver_window(self, proc):
        """Until the run's own full-screen window is up and drawn beside the 1x1 look-alike."""
        end = time.monotonic() + 30
        while True:
            ours = [w for w in self.x.windows("^Screen Saver$") if self.x.geometry(w)[2:] == (SCREEN_W, SCREEN_H)]
            if ours:
                break
            self.assertIsNone(proc.poll(), "the saver ended beside a look-alike window")
            self.assertLess(time.monotonic(), end, "no full-screen window beside the look-alike in 30 s")
            time.sleep(0.1)
        self.wait_drawn(ours[0], proc, "saver-beside-look-alike")
        return self.x.windows("^Screen Saver$")

    def test_second_start_raises_the_first_and_ends(self):
        first = self.start("/s")
        self.wait_drawn(self.x.wait_window("^Screen Saver$", first), first, "first-saver")
        second = self.start("/s")
        self.assert_exit(second, 0, "the second start", timeout=5)
        self.assertIsNone(first.poll(), "the first saver ended")
        self.assertEqual(len(self.x.windows("^Screen Saver$")), 1)
        self.x.tool("xdotool", "key", "a")
        self.assert_exit(first, 0, "a key on the first")

    def test_a_window_that_looks_like_a_saver_decides_nothing(self):
        spoof = subprocess.Popen([ARGS.window_tool, "1", "1", "-1", "Screen Saver", "WindowsScreenSaverClass"],
                                 env=self.x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.procs.append(spoof)
        spoof.stdout.readline()
        p = self.start("/s")
        self.assertEqual(len(self.wait_second_saver_window(p)), 2)
        self.assert_animated("root", "fullscreen-beside-look-alike")
        second = self.start("/s")
        self.assert_exit(second, 0, "a second start beside the look-alike")
        self.assertIsNone(p.poll(), "the first saver ended")
        self.x.tool("xdotool", "key", "a")
        self.assert_exit(p, 0, "a key")
        # Once it has ended, the screen is free for the next one.
        p = self.start("/s")
        self.wait_second_saver_window(p)
        self.x.tool("xdotool", "key", "a")
        self.assert_exit(p, 0, "a key on the next")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


class Flood(XTest):
    def frames(self, xid, seconds):
        """Slices of 4 ms in which the window was drawn into, seen by another client."""
        return int(self.x.tool(ARGS.flood_tool, "watch", str(xid), str(seconds), timeout=seconds + 20, check=True))

    def test_events_sent_by_another_client_change_neither_rate_nor_memory(self):
        p = self.start("/s")
        w = self.x.wait_window("^Screen Saver$", p)
        time.sleep(0.5)
        calm = self.frames(w, 2)
        before = rss_kb(p.pid)
        flood = subprocess.Popen([ARGS.flood_tool, "send", str(w), "6"], env=self.x.env, stdout=subprocess.PIPE,
                                 text=True)
        self.procs.append(flood)
        time.sleep(1.0)
        flooded = self.frames(w, 2)
        peak = before
        while flood.poll() is None:
            peak = max(peak, rss_kb(p.pid))
            time.sleep(0.2)
        sent = int(flood.stdout.read().split()[1])
        self.assertGreater(sent, 100000, "the flood was no flood")
        self.assertGreater(flooded, 0.7 * calm, f"{flooded} frames under the flood against {calm} without")
        self.assertLess(peak - before, 20 * 1024, f"memory grew from {before} kB to {peak} kB")
        self.assertGreater(self.frames(w, 1), 0.35 * calm, "the rate after the flood")
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM after the flood")


class PseudoColor(XTest):
    """An 8-bit display whose pixels are colormap cells."""

    @classmethod
    def setUpClass(cls):
        cls.x = XSession(depth=8)

    def test_every_mode_draws_in_colour(self):
        self.assertIn("PseudoColor", self.x.tool("xdpyinfo"))
        cases = [("/s", ["/s"], "^Screen Saver$"), ("-window", ["-window"], "^nelisav$"), ("-root", ["-root"], None)]
        for what, args, name in cases:
            with self.subTest(what):
                p = self.start(*args)
                if name:
                    self.x.wait_window(name, p)
                time.sleep(1.0)
                shot = "pseudocolor-" + what.strip("-/")
                self.assert_animated("root", shot)
                # Not only lit but coloured: the heroine's and monsters' hues survive the colormap.
                path = os.path.join(ARGS.shots, shot + "-1.png")
                colours = int(subprocess.run(["convert", path, "-format", "%k", "info:"], capture_output=True,
                                             text=True, check=True).stdout)
                self.assertGreater(colours, 16, f"{path} has {colours} colours")
                p.send_signal(signal.SIGTERM)
                self.assert_exit(p, 0, what)


class Preview(XTest):
    def foreign(self, width, height):
        tool = subprocess.Popen([ARGS.window_tool, str(width), str(height)], env=self.x.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.procs.append(tool)
        return tool, int(tool.stdout.readline())

    def wait_preview(self, parent, width, height):
        end = time.monotonic() + 10
        while time.monotonic() < end:
            kids = [c for c in self.x.children(parent) if c[1] == "Preview"]
            if kids:
                self.assertEqual((int(kids[0][2]), int(kids[0][3])), (width, height))
                return
            time.sleep(0.1)
        self.fail("no preview window appeared")

    def test_preview_sizes_animate_ignore_input_and_end_with_parent(self):
        for width, height in [(152, 112), (400, 300)]:
            with self.subTest(f"{width}x{height}"):
                tool, xid = self.foreign(width, height)
                p = self.start("/p", str(xid))
                self.wait_preview(xid, width, height)
                self.assert_animated(xid, f"preview-{width}x{height}")
                self.x.tool("xdotool", "mousemove", "20", "20")
                self.x.tool("xdotool", "key", "--window", str(xid), "a")
                self.x.tool("xdotool", "click", "1")
                self.x.tool("xdotool", "mousemove", "60", "60")
                self.assert_still_running(p, "input in a preview", xid)
                tool.stdin.close()   # the parent window goes away
                self.assert_exit(p, 0, "the parent going away")

    def test_desktop_forms_of_the_window(self):
        tool, xid = self.foreign(320, 240)
        cases = [
            ("-window-id hex", ["-window-id", hex(xid)], None),
            ("-window-id decimal with -count", ["-count", "5", "-window-id", str(xid)], None),
            ("-root with XSCREENSAVER_WINDOW", ["-root"], dict(self.x.env, XSCREENSAVER_WINDOW=hex(xid))),
            ("/l", ["/l", str(xid)], None),
        ]
        for what, args, env in cases:
            with self.subTest(what):
                p = self.start(*args, env=env)
                self.wait_preview(xid, 320, 240)
                self.assert_animated(xid, "preview-" + what.split()[0].strip("-/"))
                p.send_signal(signal.SIGTERM)
                self.assert_exit(p, 0, what)
        self.assertFalse(os.path.exists(self.ini), "-count wrote the settings file")

    def test_the_desktop_forms_draw_at_the_windows_size_and_a_preview_shrinks_the_screen(self):
        # A desktop form's playfield is the window (640x400), with sprites at full size; a preview's is
        # the whole 1920x1080 screen, shrunk into the window.
        tool, xid = self.foreign(640, 400)
        seed, ticks, monsters = 77, 60, 6
        cases = [
            ("-window-id", ["-window-id", str(xid)], None, (640, 400), None),
            ("-root with XSCREENSAVER_WINDOW", ["-root"], dict(self.x.env, XSCREENSAVER_WINDOW=str(xid)),
             (640, 400), None),
            ("/p", ["/p", str(xid)], None, (SCREEN_W, SCREEN_H), (640, 400)),
        ]
        for what, args, env, playfield, view in cases:
            with self.subTest(what):
                p = self.start("-count", str(monsters), *args, env=held_run(env or self.x.env, seed, ticks))
                self.wait_preview(xid, 640, 400)
                self.assert_shows_frame(xid, "held-" + what.split()[0].strip("-/"), seed, ticks, monsters,
                                        playfield, view)
                p.send_signal(signal.SIGTERM)
                self.assert_exit(p, 0, what)

    def test_a_resized_window_is_followed(self):
        # The tool's window is white: what the scene has not reached yet shows white.
        tool, xid = self.foreign(320, 200)
        p = self.start("-count", "6", "-window-id", str(xid))
        self.wait_preview(xid, 320, 200)
        time.sleep(0.5)
        self.x.tool("xdotool", "windowsize", str(xid), "640", "400", check=True)
        time.sleep(1.0)
        self.wait_preview(xid, 640, 400)
        full = beyond = False
        for i in range(3):
            shot = self.x.shot(xid, f"resized-{i}")
            # The scene fills the new size: sprites also where the old window did not reach.
            outside = subprocess.run(["convert", shot, "-fill", "black", "-draw", "rectangle 0,0 319,199",
                                      "-format", "%[fx:maxima]", "info:"], capture_output=True, text=True,
                                     check=True).stdout
            beyond = beyond or float(outside) > 0
            white = float(subprocess.run(["convert", shot, "-fill", "black", "+opaque", "white", "-format",
                                          "%[fx:mean]", "info:"], capture_output=True, text=True, check=True).stdout)
            self.assertLess(white, 0.005, f"{shot}: the window's old background shows")
            full = full or hero_at_full_size(sprite_sizes(shot))
            time.sleep(0.4)
        self.assertTrue(full, f"{shot}: squashed sprites after the resize")
        self.assertTrue(beyond, f"{shot}: the scene stays in the old size")
        self.assert_animated(xid, "resized-animates")
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM after a resize")

    def test_root_window(self):
        p = self.start("-root")
        self.assert_animated("root", "preview-root")
        self.x.tool("xdotool", "key", "a")
        self.assert_still_running(p, "a key on the root preview", "root")
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "SIGTERM")

    def test_a_window_far_larger_than_the_screen(self):
        # Only the part on the screen is drawn, so only that part may cost memory:
        # staging the whole 32767x32767 window would take 4 GB.
        cases = [(32767, 32767, None), (SCREEN_W + 300, SCREEN_H + 200, "preview-larger-than-screen")]
        for width, height, shot in cases:
            with self.subTest(f"{width}x{height}"):
                tool, xid = self.foreign(width, height)
                p = self.start("-window-id", str(xid))
                self.wait_preview(xid, width, height)
                time.sleep(1.0)
                # Shared segments (the staging) by their mapped size, the rest by what is resident:
                # the sanitizer build reserves terabytes of address space that it never uses.
                with open(f"/proc/{p.pid}/maps") as f:
                    shared = sum(int(end, 16) - int(start, 16) for start, end in
                                 (line.split()[0].split("-") for line in f if "SYSV" in line))
                self.assertLess(shared, 64 << 20, f"{shared} bytes of shared staging")
                self.assertLess(rss_kb(p.pid), 512 * 1024, "resident memory")
                if shot:
                    self.assert_animated("root", shot)
                p.send_signal(signal.SIGTERM)
                self.assert_exit(p, 0, "SIGTERM")
                tool.stdin.close()
                tool.wait(5)

    def test_savers_started_in_the_same_millisecond_draw_their_own_scenes(self):
        # A daemon starts one saver per monitor at once. These two start at the
        # same test moment and hold their 60th tick: seeded alike, they would
        # keep the same picture.
        size = (640, 480)
        env = dict(self.x.env, NELISAV_TEST_MOMENT="4660", NELISAV_TEST_TICKS="60")
        windows = []
        for x in (0, 700):
            tool, xid = self.foreign(*size)
            self.x.tool("xdotool", "windowmove", "--sync", str(xid), str(x), "0", check=True)
            windows.append(xid)
        for xid in windows:
            self.start("-window-id", str(xid), env=env)
        kept = [self.held_picture(xid, "same-millisecond-%d" % n) for n, xid in enumerate(windows)]
        self.assertGreater(self.x.differing_pixels(*kept), 0, f"{kept}: both windows keep one scene")

    def held_picture(self, xid, name, within=20.0):
        """The picture a held run keeps: not black, and the same in two shots in a row."""
        end = time.monotonic() + within
        last = None
        for n in itertools.count():
            path = self.x.shot(xid, "%s-%d" % (name, n % 2))
            if last and self.x.mean(path) > 0.0 and self.x.differing_pixels(last, path) == 0:
                return path
            self.assertLess(time.monotonic(), end, f"{name}: no picture was kept within {within:.0f} s")
            last = path
            time.sleep(0.2)

    def test_windows_that_do_not_exist(self):
        cases = [["/p", "123456789"], ["/p", "0"], ["/p"], ["-window-id", "0x7ffffff"], ["-window-id", "bogus"],
                 ["/p", "4294967297"]]
        for args in cases:
            with self.subTest(" ".join(args)):
                rc, err = self.x.run(*args)
                self.assertEqual(rc, 255)
                self.assertNotIn("X Error", err)


class HiDpi(XTest):
    """A 3840x2160 screen whose desktop says 200 % (Xft.dpi 192, as xrdb loads it): the saver's playfield
    is the logical 1920x1080, each of its pixels a 2x2 square on the screen; GDK_SCALE says more, and
    -scale overrides both."""
    SIZE = (3840, 2160)

    @classmethod
    def setUpClass(cls):
        cls.x = XSession(cls.SIZE)
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 192\n", env=cls.x.env, text=True, check=True, timeout=10)

    def foreign(self, width, height):
        tool = subprocess.Popen([ARGS.window_tool, str(width), str(height)], env=self.x.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.procs.append(tool)
        return tool, int(tool.stdout.readline())

    def expected(self, name, seed, ticks, monsters, playfield, factor, view=None):
        """The renderer's frame of the logical playfield, each pixel made factor x factor (nearest neighbour)."""
        frame = rendered_frame(ARGS.render, ARGS.shots, name, seed, ticks, monsters, playfield, view)
        if factor == 1:
            return frame
        subprocess.run(["convert", frame, "-sample", f"{factor * 100}%", frame], check=True, timeout=60)
        return frame

    def test_the_full_screen_scene_at_the_desktops_scale(self):
        seed, ticks, monsters = 1, 40, 2
        cases = [
            # (what, arguments, environment, XSETTINGS's scale, logical playfield, factor)
            ("Xft.dpi 192", [], {}, None, (1920, 1080), 2),
            ("-scale 1 keeps the screen's pixels", ["-scale", "1"], {}, None, self.SIZE, 1),
            ("XSETTINGS 3 before Xft.dpi", [], {}, 3, (1280, 720), 3),
            ("GDK_SCALE 1 before XSETTINGS", [], {"GDK_SCALE": "1"}, 3, self.SIZE, 1),
            ("XSETTINGS 1 leaves it to Xft.dpi", [], {}, 1, (1920, 1080), 2),
            ("-scale 2 before GDK_SCALE", ["-scale", "2"], {"GDK_SCALE": "3"}, None, (1920, 1080), 2),
        ]
        for what, args, env, xsettings, playfield, factor in cases:
            with self.subTest(what):
                manager = self.start_xsettings(xsettings) if xsettings else None
                p = None
                try:
                    p = self.start("/s", "-count", str(monsters), *args,
                                   env=held_run(dict(self.x.env, **env), seed, ticks))
                    w = self.x.wait_window("^Screen Saver$", p)
                    self.assertEqual(self.x.geometry(w), (0, 0) + self.SIZE)
                    name = "hidpi-" + what.split()[0].strip("-").lower()
                    expected = self.expected(name, seed, ticks, monsters, playfield, factor)
                    wait_for_frame(self, lambda: self.x.shot(w, name), expected)
                    self.x.tool("xdotool", "key", "a")
                    self.assert_exit(p, 0, f"a key ({what})")
                finally:   # the next case starts without this one's saver or manager
                    if p:
                        stop(p)
                    if manager:
                        stop(manager)

    def test_windows_of_the_desktop_forms_hold_the_logical_playfield(self):
        # The tool's window is 640x400 screen pixels: 320x200 of the desktop's. -window-id and -root
        # grow that playfield twice.
        tool, xid = self.foreign(640, 400)
        seed, ticks, monsters = 77, 60, 6
        cases = [
            ("-window-id", ["-window-id", str(xid)], None, (320, 200), 2),
            ("-root with XSCREENSAVER_WINDOW", ["-root"], dict(self.x.env, XSCREENSAVER_WINDOW=str(xid)),
             (320, 200), 2),
        ]
        for what, args, env, playfield, factor in cases:
            with self.subTest(what):
                p = self.start("-count", str(monsters), *args, env=held_run(env or self.x.env, seed, ticks))
                name = "hidpi-held-" + what.split()[0].strip("-/")
                expected = self.expected(name, seed, ticks, monsters, playfield, factor)
                wait_for_frame(self, lambda: self.x.shot(xid, name), expected)
                p.send_signal(signal.SIGTERM)
                self.assert_exit(p, 0, what)
        # A preview is the logical screen shrunk into the window: the whole window, in screen pixels.
        # (The scene of a 320x200 view, which the renderer shows only shrunk into 320x200 itself.)
        p = self.start("/p", str(xid))
        end = time.monotonic() + 10
        while not [c for c in self.x.children(xid) if c[1] == "Preview"] and time.monotonic() < end:
            time.sleep(0.1)
        kids = [(int(c[2]), int(c[3])) for c in self.x.children(xid) if c[1] == "Preview"]
        self.assertEqual(kids, [(640, 400)])
        self.assert_animated(xid, "hidpi-preview")
        p.send_signal(signal.SIGTERM)
        self.assert_exit(p, 0, "/p")

    def test_the_trial_window_opens_at_its_size_in_the_desktops_pixels(self):
        seed, ticks, monsters = 5, 30, 3
        p = self.start("-window", "-count", str(monsters), env=held_run(self.x.env, seed, ticks))
        frame = self.x.wait_window("^nelisav$", p)
        self.assertEqual(self.x.geometry(frame)[2:], (1600, 1200))
        expected = self.expected("hidpi-trial", seed, ticks, monsters, (800, 600), 2)
        wait_for_frame(self, lambda: self.x.shot(frame, "hidpi-trial"), expected)
        self.x.tool("xdotool", "key", "--window", str(frame), "Escape")
        self.assert_exit(p, 0, "Escape")

    def test_mouse_moves_count_in_the_desktops_pixels(self):
        # A move of 4 of the desktop's pixels is 8 or more of the screen's, and leaves the saver up; a fifth ends it.
        self.x.tool("xdotool", "mousemove", "1000", "1000", check=True)
        p = self.start("/s")
        w = self.x.wait_window("^Screen Saver$", p)
        self.wait_drawn(w, p, "hidpi-mouse")
        self.x.tool("xdotool", "mousemove", "1006", "1002")   # 3 + 1 of the desktop's pixels
        self.assert_still_running(p, "a move of 10 screen pixels", w)
        self.x.tool("xdotool", "mousemove", "1006", "1004")   # 3 + 2
        self.assert_exit(p, 0, "a move of 5 of the desktop's pixels")


class TrialWindow(XTest):
    def test_can_be_resized(self):
        p = self.start("-window")
        frame = self.x.wait_window("^nelisav$", p)
        hints = self.x.tool("xprop", "-id", str(frame), "WM_NORMAL_HINTS")
        self.assertNotIn("maximum size", hints)
        self.x.tool("xdotool", "windowsize", str(frame), "1000", "700", check=True)
        time.sleep(1.0)
        kids = [c for c in self.x.children(frame) if c[1] == "Preview"]
        self.assertEqual([(int(k[2]), int(k[3])) for k in kids], [(1000, 700)], "the scene follows the frame")
        self.assert_animated(frame, "trial-resized")
        self.x.tool("xdotool", "key", "--window", str(frame), "Escape")
        self.assert_exit(p, 0, "Escape")

    def test_runs_in_its_own_window_and_closes_on_escape_or_q(self):
        for key in ["Escape", "q"]:
            with self.subTest(key):
                p = self.start("-window")
                frame = self.x.wait_window("^nelisav$", p)
                self.assertEqual(self.x.geometry(frame)[2:], (800, 600))
                self.assert_animated(frame, "trial-" + key)
                self.x.tool("xdotool", "key", "--window", str(frame), "a")
                self.assert_still_running(p, "a key other than Escape and q", frame)
                self.x.tool("xdotool", "key", "--window", str(frame), key)
                self.assert_exit(p, 0, key)


    def test_odd_settings_files_neither_block_nor_delay_it(self):
        def huge():
            with open(self.ini, "wb") as f:
                f.write(b"[ScSave Section]\nCharCnt=5\n")
                f.truncate(2 << 30)   # sparse
        cases = [("fifo", lambda: os.mkfifo(self.ini)), ("huge", huge),
                 ("devnull", lambda: os.symlink("/dev/null", self.ini))]
        for what, make in cases:
            with self.subTest(what):
                shutil.rmtree(self.ini_dir, ignore_errors=True)
                os.makedirs(self.ini_dir)
                make()
                p = self.start("-window")
                frame = self.x.wait_window("^nelisav$", p)
                # The frame is up before the settings are read: the scene must follow
                # within seconds, not after a read of the whole file.
                self.assert_animated(frame, "trial-" + what, within=5.0)
                self.x.tool("xdotool", "key", "--window", str(frame), "Escape")
                self.assert_exit(p, 0, what)

class Monitors(XTest):
    """A 2304x1024 screen split with xrandr --setmonitor: a 1280x1024 primary
    and a 1024x768 monitor to its right; the root painted magenta."""
    PRIMARY = (0, 0, 1280, 1024)
    SECOND = (1280, 0, 1024, 768)

    @classmethod
    def setUpClass(cls):
        cls.x = XSession((2304, 1024))
        split_into_two_monitors(cls.x)

    def start_saver(self):
        p = self.start("/s")
        w = self.x.wait_window("^Screen Saver$", p)
        self.wait_drawn(w, p, "monitors-up")
        return p, w

    def covers(self):
        out = self.x.tool("xdotool", "search", "--onlyvisible", "--class", "NelisavMonitorCover")
        return [int(w) for w in out.split()]

    def test_scene_on_the_primary_black_on_the_second(self):
        self.x.tool("xdotool", "mousemove", "1700", "400")
        p, w = self.start_saver()
        self.assertEqual(self.x.geometry(w), self.PRIMARY)
        covers = self.covers()
        self.assertEqual(len(covers), 1)
        self.assertEqual(self.x.geometry(covers[0]), self.SECOND)
        shot = self.x.shot("root", "monitors-fullscreen")
        self.assertFalse(desktop_shows(shot, self.PRIMARY), f"{shot}: the desktop shows on the primary")
        self.assertFalse(desktop_shows(shot, self.SECOND), f"{shot}: the desktop shows on the second")
        self.assert_animated(w, "monitors-primary")
        second = self.x.shot(covers[0], "monitors-second")
        self.assertEqual(self.x.mean(second), 0.0, f"{second} is not black")
        self.x.tool("xdotool", "key", "space")   # the pointer is over the second monitor
        self.assert_exit(p, 0, "a key with the pointer over the second monitor")
        self.assertEqual(self.covers(), [])

    def test_at_the_desktops_scale_each_monitor_is_covered_as_at_its_own(self):
        # At scale 2 the primary's playfield is 640x512, each pixel a 2x2 square; the cover still fills
        # exactly the second monitor's screen pixels.
        seed, ticks, monsters = 3, 50, 4
        p = self.start("/s", "-count", str(monsters), env=held_run(dict(self.x.env, GDK_SCALE="2"), seed, ticks))
        w = self.x.wait_window("^Screen Saver$", p)
        self.assertEqual(self.x.geometry(w), self.PRIMARY)
        covers = self.covers()
        self.assertEqual([self.x.geometry(c) for c in covers], [self.SECOND])
        expected = rendered_frame(ARGS.render, ARGS.shots, "monitors-scaled", seed, ticks, monsters, (640, 512))
        subprocess.run(["convert", expected, "-sample", "200%", expected], check=True, timeout=60)
        wait_for_frame(self, lambda: self.x.shot(w, "monitors-scaled"), expected)
        shot = self.x.shot("root", "monitors-scaled-root")
        self.assertFalse(desktop_shows(shot, self.SECOND), f"{shot}: the desktop shows on the second")
        self.x.tool("xdotool", "key", "space")
        self.assert_exit(p, 0, "a key")

    def test_input_over_the_second_monitor_closes(self):
        cases = [
            ("a click", ["xdotool", "click", "1"]),
            ("a move of 5 pixels", ["xdotool", "mousemove", "1703", "402"]),
        ]
        for what, action in cases:
            with self.subTest(what):
                self.x.tool("xdotool", "mousemove", "1700", "400")
                p, w = self.start_saver()
                self.x.tool("xdotool", "mousemove", "1702", "402")   # 4: stays
                self.assert_still_running(p, "a 4-pixel move over the second monitor", w)
                self.x.tool(*action)
                self.assert_exit(p, 0, what)

    def cover_geometries(self):
        """Where the covers are; one the saver takes away between the search and the look is left out."""
        found = []
        for c in self.covers():
            r = subprocess.run(["xwininfo", "-id", str(c)], env=self.x.env, capture_output=True, text=True, timeout=10)
            if r.returncode == 0 and "Map State: IsViewable" in r.stdout:
                found.append(tuple(int(re.search(key + r":\s+(-?\d+)", r.stdout).group(1))
                                   for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")))
        return sorted(found)

    def wait_covers(self, expected, what):
        end = time.monotonic() + 10
        while self.cover_geometries() != expected:
            self.assertLess(time.monotonic(), end, f"the covers are not {expected} after {what}")
            time.sleep(0.1)

    def test_monitors_plugged_in_and_out_during_a_run(self):
        self.x.tool("xrandr", "--delmonitor", "RIGHT", check=True)
        self.addCleanup(self.x.tool, "xrandr", "--setmonitor", "RIGHT", "1024/270x768/203+1280+0", "none")
        p, w = self.start_saver()
        self.assertEqual(self.covers(), [])
        # Plugged in, out, and in again: each time the saver follows, and the scene stays where it is.
        steps = [("plugged in", ["--setmonitor", "RIGHT", "1024/270x768/203+1280+0", "none"], [self.SECOND]),
                 ("plugged out", ["--delmonitor", "RIGHT"], []),
                 ("plugged in again", ["--setmonitor", "RIGHT", "1024/270x768/203+1280+0", "none"], [self.SECOND])]
        for n, (what, argv, expected) in enumerate(steps):
            self.x.tool("xrandr", *argv, check=True)
            self.wait_covers(expected, what)
            shot = self.x.shot("root", f"monitors-{what.replace(' ', '-')}")
            for rect in [self.PRIMARY] + expected:
                self.assertFalse(desktop_shows(shot, rect), f"{shot}: the desktop shows at {rect} once {what}")
            self.assertEqual(self.x.geometry(w), self.PRIMARY, what)
            self.assertIsNone(p.poll(), f"the run ended once {what}")
        self.assert_animated(w, "monitors-after-plugging")
        self.x.tool("xdotool", "key", "a")
        self.assert_exit(p, 0, "a key after the plugging")

    def test_focus_moving_to_the_cover_is_no_loss_of_focus(self):
        p, w = self.start_saver()
        self.x.tool("xdotool", "windowfocus", str(self.covers()[0]))
        self.assert_still_running(p, "the focus moving to the second monitor's cover", w)
        root = self.x.tool("xwininfo", "-root").split("Window id: ")[1].split()[0]
        self.x.tool("xdotool", "windowfocus", root)
        self.assert_exit(p, 0, "the focus leaving the saver")


class Heads(XTest):
    """Displays whose heads RandR alone does not list: Xinerama heads of one nested X screen, and
    several X screens. Each case has a server of its own."""

    @classmethod
    def setUpClass(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        pass

    def setUp(self):
        self.procs = []

    def use(self, session):
        self.x = session
        self.addCleanup(session.close)
        session.tool("xsetroot", "-solid", "#ff00ff", check=True)

    def covers(self):
        out = self.x.tool("xdotool", "search", "--onlyvisible", "--class", "NelisavMonitorCover")
        return [int(w) for w in out.split()]

    def test_every_xinerama_head_is_covered(self):
        if not shutil.which("Xephyr"):
            self.skipTest("no Xephyr")
        cases = [
            ("two heads", [(1280, 1024, 0, 0), (1024, 768, 1280, 0)]),
            ("three heads, one below", [(1024, 768, 0, 0), (800, 600, 1024, 0), (1024, 768, 0, 768)]),
        ]
        for what, heads in cases:
            with self.subTest(what):
                self.use(NestedSession(heads))
                self.assertIn("Monitors: 1", self.x.tool("xrandr", "--listmonitors"), "RandR knows every head")
                p = self.start("/s")
                w = self.x.wait_window("^Screen Saver$", p)
                self.wait_drawn(w, p, "heads-up")
                first = heads[0]
                self.assertEqual(self.x.geometry(w), (first[2], first[3], first[0], first[1]))
                others = sorted((x, y, wd, ht) for wd, ht, x, y in heads[1:])
                self.assertEqual(sorted(self.x.geometry(c) for c in self.covers()), others)
                shot = self.x.shot("root", "heads-" + what.split()[0])
                for x, y, wd, ht in [(h[2], h[3], h[0], h[1]) for h in heads]:
                    self.assertFalse(desktop_shows(shot, (x, y, wd, ht)), f"{shot}: the desktop shows at {x},{y}")
                self.x.tool("xdotool", "key", "a")
                self.assert_exit(p, 0, "a key")

    def test_every_x_screen_is_covered_and_one_saver_runs_on_the_display(self):
        self.use(XSession((1280, 1024), more_screens=[(1024, 768)]))
        other = dict(self.x.env, DISPLAY=self.x.display + ".1")
        self.x.tool("xsetroot", "-display", other["DISPLAY"], "-solid", "#ff00ff", check=True)
        cases = [
            ("a key with the pointer on the other screen", ["xdotool", "key", "a"]),
            ("a click on the other screen", ["xdotool", "click", "1"]),
            ("the pointer moving on the other screen", ["xdotool", "mousemove", "--screen", "1", "500", "500"]),
        ]
        for what, action in cases:
            with self.subTest(what):
                self.x.tool("xdotool", "mousemove", "--screen", "1", "495", "500")
                p = self.start("/s")
                w = self.x.wait_window("^Screen Saver$", p)
                self.wait_drawn(w, p, "screens-up")
                shot = os.path.join(ARGS.shots, "screens-other.png")
                self.x.tool("import", "-display", other["DISPLAY"], "-window", "root", shot, check=True, timeout=20)
                self.assertFalse(desktop_shows(shot, (0, 0, 1024, 768)), f"{shot}: the other screen shows its desktop")
                # A start on the other screen finds this one running and ends.
                second = self.start("/s", env=other)
                self.assert_exit(second, 0, "a start on the other screen")
                self.assertIsNone(p.poll(), "a start on the other screen ended the saver")
                self.x.tool(*action)
                self.assert_exit(p, 0, what)


class XScreenSaver(XTest):
    """The real XScreenSaver daemon on two monitors runs one "nelisav -root" in
    each monitor's window. It refuses to run hacks as root: as root, the run
    belongs to a user made for it and removed after."""
    MONITORS = [(0, 0, 1280, 1024), (1280, 0, 1024, 768)]

    @classmethod
    def setUpClass(cls):
        if not shutil.which("xscreensaver") or not shutil.which("xscreensaver-command"):
            raise unittest.SkipTest("no xscreensaver")
        cls.x = XSession((2304, 1024))
        split_into_two_monitors(cls.x)
        cls.user = TestUser("nelisavxss")
        config = os.path.join(cls.user.home, ".xscreensaver")
        with open(config, "w") as f:
            f.write("mode: one\nselected: 0\nlock: False\ntimeout: 0:30:00\nsplash: False\nfade: False\n"
                    "unfade: False\ndpmsEnabled: False\n"
                    f"programs: {os.path.abspath(ARGS.nelisav)} -root \\n\n")
        cls.user.own(config)

    @classmethod
    def tearDownClass(cls):
        cls.user.remove()
        cls.x.close()

    def as_user(self, *argv, env=None):
        return self.user.command(argv, dict(env or {}, DISPLAY=self.x.display))

    def command(self, *args):
        return self.ask(*args).returncode

    def ask(self, *args):
        return subprocess.run(self.as_user("xscreensaver-command", *args), capture_output=True, text=True,
                              timeout=10)

    def blanked(self):
        """The daemon's own word (the status it keeps on the root window) on whether it still blanks."""
        return re.search(r"screen (blanked|locked) since", self.ask("-time").stdout) is not None

    def deactivate(self, timeout=20):
        """-deactivate until the daemon has unblanked. Its answer does not say it will: the 6.06 daemon
        takes the message as activity at that second and unblanks only if no event it reads after it
        in the same pass (such as the notice of its own answer) is read in a later second. On a loaded
        machine a -deactivate is now and then answered "deactivating" and lost, the screen staying
        blanked with the hacks running; a user's next key press would unblank it."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.assertEqual(self.command("-deactivate"), 0)
            again = time.monotonic() + 2
            while time.monotonic() < min(again, end):
                if not self.blanked():
                    return
                time.sleep(0.2)
        self.fail(f"the daemon unblanking after -deactivate within {timeout} s\n{self.state()}")

    def hacks(self):
        out = subprocess.run(["pgrep", *self.user.uid_option(), "-f", os.path.abspath(ARGS.nelisav)],
                             capture_output=True, text=True).stdout
        return [int(pid) for pid in out.split() if not self.ended(int(pid))]

    @staticmethod
    def ended(pid):
        """A hack that has exited but is not reaped yet still shows in the process list."""
        try:
            with open(f"/proc/{pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
        except OSError:
            return True

    def wait_for(self, what, condition, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.2)
        self.fail(f"{what} within {timeout} s\n{self.state()}")

    def state(self):
        """What the next person needs when the hacks do not end: the user's processes, each hack's
        kernel state, signals and stacks, and what the daemon logged."""
        owner = self.user.name or str(os.getuid())
        run = lambda *argv: subprocess.run(list(argv), capture_output=True, text=True, timeout=30).stdout
        parts = [self.ask("-time").stdout, run("ps", "-u", owner, "-o", "pid,ppid,pgid,stat,etime,wchan:32,args")]
        for pid in self.hacks():
            parts.append(f"--- hack {pid}")
            for name in ("status", "wchan", "stack", "syscall"):
                try:
                    with open(f"/proc/{pid}/{name}") as f:
                        text = f.read()
                except OSError as e:
                    text = f"({e.strerror})"
                if name == "status":
                    text = "".join(line for line in text.splitlines(True)
                                   if line.split(":")[0] in ("State", "PPid", "SigQ", "SigPnd", "ShdPnd", "SigBlk",
                                                             "SigIgn", "SigCgt"))
                parts.append(f"{name}: {text.strip()}")
            if shutil.which("gdb"):
                parts.append(run("gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"))
        try:
            with open(self.log, errors="replace") as f:
                parts.append("--- the daemon's log\n" + f.read()[-20000:])
        except OSError as e:
            parts.append(f"--- no daemon log: {e.strerror}")
        return "\n".join(parts)

    def test_a_full_size_scene_on_each_monitor_until_deactivated(self):
        self.log = os.path.join(self.user.home, "xscreensaver.log")
        # Every hack the daemon starts holds the same seed's tick, each at its monitor's size.
        seed, ticks = 2024, 60
        daemon = subprocess.Popen(self.as_user("xscreensaver", "-no-splash", "-verbose", "-log", self.log,
                                               env=held_run({}, seed, ticks)),
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait_for("the daemon answers", lambda: self.command("-time") == 0)
            self.assertEqual(self.command("-activate"), 0)
            self.wait_for("a nelisav on each monitor", lambda: len(self.hacks()) == 2)
            # Each monitor's own playfield, the sprites at full size, not the whole screen squeezed into it.
            for m, rect in enumerate(self.MONITORS):
                expected = rendered_frame(ARGS.render, ARGS.shots, f"xscreensaver-{m}", seed, ticks, 2, rect[2:])
                wait_for_frame(self, lambda: self.x.shot("root", f"xscreensaver-{m}"), expected, crop=rect)
            self.deactivate()
            self.wait_for("the hacks ending once the daemon unblanked", lambda: not self.hacks())
        finally:
            self.command("-exit")
            if wait_exit(daemon, 10) is None:
                stop(daemon)
            for pid in self.hacks():   # a hack that did not end (reported above) must not keep the user
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


class Dialog(XTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x.env = in_locale(cls.x.env, "ja_JP.UTF-8")   # the dialog's Japanese texts, the .scr's own

    def open_dialog(self, *args, env=None, title=DIALOG_TITLE):
        p = self.start(*args, env=env)
        w = self.x.wait_window(title, p)
        self.x.tool("xdotool", "windowfocus", "--sync", str(w))
        time.sleep(0.2)
        return p, w

    def stored(self):
        with open(self.ini) as f:
            return f.read()

    def test_only_the_dialog_maps_the_toolkit(self):
        toolkit = re.compile(r"/lib(gtk|gdk|glib|gobject|cairo|pango)[-.]")

        def mapped(proc):
            with open(f"/proc/{proc.pid}/maps") as f:
                return sorted({line.split()[-1] for line in f if toolkit.search(line)})

        for args, title in [(["/s"], "^Screen Saver$"), (["-window"], "^nelisav$")]:
            with self.subTest(args[0]):
                p = self.start(*args)
                w = self.x.wait_window(title, p)
                self.wait_drawn(w, p, "no-toolkit")
                self.assertEqual(mapped(p), [], f"{args[0]} maps the dialog's libraries")
                stop(p)
        p, w = self.open_dialog("/c")
        self.assertTrue(any("libgtk-3" in lib for lib in mapped(p)), "the dialog runs without GTK?")
        self.x.tool("xdotool", "key", "Escape")
        self.assert_exit(p, 0, "Cancel")

    def test_a_missing_or_broken_dialog_module_is_one_line_and_status_4(self):
        def missing(folder):
            pass

        def garbage(folder):
            with open(os.path.join(folder, "nelisav-dialog.so"), "w") as f:
                f.write("not a module\n")

        def without_the_dialog(folder):
            shutil.copy(ARGS.fake_dpms, os.path.join(folder, "nelisav-dialog.so"))   # a library, but no dialog in it

        english = in_locale(self.x.env, "C.UTF-8")
        for make in (missing, garbage, without_the_dialog):
            with self.subTest(make.__name__), tempfile.TemporaryDirectory() as prefix:
                os.makedirs(os.path.join(prefix, "bin"))
                program = os.path.join(prefix, "bin", "nelisav")
                shutil.copy(ARGS.nelisav, program)
                make(os.path.join(prefix, "bin"))
                r = subprocess.run([program, "/c"], env=english, stdin=subprocess.DEVNULL, capture_output=True,
                                   text=True, timeout=20)
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertRegex(r.stderr, r"^nelisav: cannot load the dialog module: " + re.escape(prefix) +
                                 r"/bin/(\.\./lib/nelisav/)?nelisav-dialog\.so: ")
                self.assertEqual(self.x.windows(DIALOG_TITLE) + self.x.windows(ENGLISH_TITLE), [])

    def test_centred_and_shows_the_scene_default(self):
        p, w = self.open_dialog("/c")
        x, y, width, height = self.x.geometry(w)
        self.assertEqual(x, ((SCREEN_W - width) // 2 + 4) // 8 * 8)
        self.assertEqual(y, (SCREEN_H - height) // 2)
        self.x.shot(w, "dialog")
        self.x.tool("xdotool", "key", "Return")
        self.assert_exit(p, 1, "OK")
        self.assertIn("CharCnt=2", self.stored())

    def assert_dialog_centred(self, w, gtk, scale, manager, name):
        """The dialog (its frame, under a manager) wholly on the screen, where the shared procedure's
        centring on the saver's screen puts it in screen pixels, as near as GTK can put it: on a
        multiple of its own unit."""
        x, y, width, height = self.x.geometry(w)
        left = top = right = bottom = 0
        if manager:
            extents = self.x.tool("xprop", "-id", str(w), "_NET_FRAME_EXTENTS")
            left, right, top, bottom = (int(v) for v in re.findall(r"\d+", extents.split("=")[1]))
        self.x.shot("root", name)
        self.assertGreaterEqual(x - left, 0)
        self.assertGreaterEqual(y - top, 0)
        self.assertLessEqual(x + width + right, SCREEN_W, "off the right edge")
        self.assertLessEqual(y + height + bottom, SCREEN_H, "off the bottom edge")
        sw, sh, w_, h_ = SCREEN_W // scale, SCREEN_H // scale, -(-width // scale), -(-height // scale)
        cx, cy = scale * (((sw - w_) // 2 + 4) // 8 * 8), scale * ((sh - h_) // 2)
        self.assertEqual((x - left, y - top), (cx // gtk * gtk, cy // gtk * gtk))

    def test_centred_and_wholly_on_screen_at_every_gtk_scale(self):
        # GTK draws the dialog GDK_SCALE times larger and takes its moves in its own unit; the saver's
        # screen is as many times smaller (GDK_SCALE is the desktop's scale too), or -scale's. Centred on
        # that screen, the dialog is centred on the real one, with no manager and under one that frames it.
        managers = [None] + (["openbox"] if shutil.which("openbox") else [])
        for manager in managers:
            wm = Languages.start_window_manager(self, manager, "ja_JP.UTF-8") if manager else None
            try:
                # (GDK_SCALE, XSETTINGS's Gdk/WindowScalingFactor, the saver's -scale)
                for gdk, xsettings, scale in ((1, None, None), (2, None, None), (3, None, None), (None, 2, None),
                                              (1, None, 2), (3, None, 1)):
                    with self.subTest(manager=manager, gdk=gdk, xsettings=xsettings, scale=scale):
                        desktop = self.start_xsettings(xsettings) if xsettings else None
                        args = ["-scale", str(scale)] if scale else []
                        env = dict(self.x.env, GDK_SCALE=str(gdk)) if gdk else self.x.env
                        p = None
                        try:
                            p, w = self.open_dialog("/c", *args, env=env)
                            self.assert_dialog_centred(w, gdk or xsettings, scale or gdk or xsettings, manager,
                                                       f"dialog-gdk{gdk}-xsettings{xsettings}-scale{scale}-"
                                                       f"{manager or 'no-manager'}")
                            self.x.tool("xdotool", "key", "Escape")
                            self.assert_exit(p, 0, "Escape")
                        finally:   # the next case finds neither this one's dialog nor its manager
                            if p:
                                stop(p)
                            if desktop:
                                stop(desktop)
            finally:
                if wm:
                    stop(wm)
                    self.x.tool("xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK")

    def test_ok_writes_the_clamped_count(self):
        cases = [
            # (what the file holds before, keys, what OK must write)
            (None, ["Up"], "3"),
            (None, ["Up"] * 7, "6"),
            (None, ["Down"] * 5, "1"),
            ("9", [], "6"),
            ("0", [], "1"),
            ("9", ["Up"], "6"),
            (None, ["ctrl+a", "7"], "6"),
            (None, ["ctrl+a", "3", "0", "0", "0", "0", "0", "0", "0", "0", "0"], "1"),
            (None, ["ctrl+a", "x", "y"], "1"),
            (None, ["ctrl+a", "BackSpace"], "1"),
        ]
        for before, keys, written in cases:
            with self.subTest(before=before, keys=keys):
                if before is None:
                    if os.path.exists(self.ini):
                        os.remove(self.ini)
                else:
                    with open(self.ini, "w") as f:
                        f.write(f"[Other]\nKeep=yes\n[ScSave Section]\nCharCnt={before}\n")
                p, _ = self.open_dialog()
                for k in keys:
                    self.x.tool("xdotool", "key", k)
                self.x.tool("xdotool", "key", "Return")
                self.assert_exit(p, 1, "OK")
                text = self.stored()
                self.assertIn(f"CharCnt={written}\n", text)
                if before is not None:
                    self.assertIn("[Other]\nKeep=yes\n", text)

    def test_cancel_leaves_the_file(self):
        original = "[ScSave Section]\nCharCnt=4\n"
        for how in ["Escape", "cancel button"]:
            with self.subTest(how):
                with open(self.ini, "w") as f:
                    f.write(original)
                p, w = self.open_dialog("/c")
                self.x.tool("xdotool", "key", "Up")
                if how == "Escape":
                    self.x.tool("xdotool", "key", "Escape")
                else:
                    x, y, width, height = self.x.geometry(w)
                    self.x.tool("xdotool", "mousemove", str(x + width * 3 // 4), str(y + height // 2 + 4), "click", "1")
                self.assert_exit(p, 0, how)
                self.assertEqual(self.stored(), original)

    def test_termination_signals_cancel(self):
        original = "[ScSave Section]\nCharCnt=4\n"
        for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(sig.name):
                with open(self.ini, "w") as f:
                    f.write(original)
                p, _ = self.open_dialog("/c")
                self.x.tool("xdotool", "key", "Up")
                p.send_signal(sig)
                self.assert_exit(p, 0, sig.name)
                self.assertEqual(self.stored(), original)

    def test_unreadable_or_malformed_file(self):
        cases = [
            ("malformed", lambda: open(self.ini, "wb").write(b"\xff\xfe garbage\n[ScSave Section\nCharCnt\n"), 1),
            ("unreadable (a directory)", lambda: os.makedirs(self.ini), 1),
        ]
        for what, make, code in cases:
            with self.subTest(what):
                shutil.rmtree(self.ini_dir, ignore_errors=True)
                os.makedirs(self.ini_dir)
                make()
                p, _ = self.open_dialog("/c")
                self.x.tool("xdotool", "key", "Return")
                self.assert_exit(p, code, what)


    def test_settings_that_cannot_be_saved_are_reported_and_kept(self):
        def read_only():
            with open(self.ini, "w") as f:
                f.write("[ScSave Section]\nCharCnt=4\n")
            os.chmod(self.ini, 0o444)
        cases = [("fifo", lambda: os.mkfifo(self.ini), "it is not a regular file"),
                 ("read-only", read_only, "it is read-only"),
                 ("link to a directory", lambda: os.symlink(self.x.config, self.ini), "it is a directory")]
        for what, make, reason in cases:
            with self.subTest(what):
                shutil.rmtree(self.ini_dir, ignore_errors=True)
                os.makedirs(self.ini_dir)
                make()
                before = os.lstat(self.ini)
                # The reasons as written, in English.
                p, _ = self.open_dialog("/c", env=in_locale(self.x.env, "C.UTF-8"),
                                        title="^" + re.escape(ENGLISH_TITLE) + "$")
                self.x.tool("xdotool", "key", "Up", "Return")
                rc = wait_exit(p)
                said = p.stderr.read()
                self.assertEqual(rc, 1, what)
                lines = [l for l in said.splitlines() if "settings" in l]
                self.assertEqual(len(lines), 1, said)
                self.assertIn(self.ini, lines[0])
                self.assertIn(reason, lines[0])
                after = os.lstat(self.ini)
                self.assertEqual((after.st_ino, after.st_mode, after.st_size),
                                 (before.st_ino, before.st_mode, before.st_size), what)

    def test_saves_through_a_link_and_keeps_encodings(self):
        elsewhere = os.path.join(self.x.config, "dotfiles")
        shutil.rmtree(elsewhere, ignore_errors=True)
        os.makedirs(elsewhere)
        cases = [
            ("utf-8 mark", b"\xef\xbb\xbf[ScSave Section]\r\nCharCnt=5\r\n",
             b"\xef\xbb\xbf[ScSave Section]\r\nCharCnt=6\r\n"),
            ("utf-16", "\ufeff[ScSave Section]\nCharCnt=5\n".encode("utf-16-le"),
             "\ufeff[ScSave Section]\nCharCnt=6\n".encode("utf-16-le")),
        ]
        for what, before, after in cases:
            with self.subTest(what):
                target = os.path.join(elsewhere, "nelisav.ini")
                with open(target, "wb") as f:
                    f.write(before)
                if os.path.lexists(self.ini):
                    os.remove(self.ini)
                os.symlink(target, self.ini)
                p, _ = self.open_dialog("/c")
                self.x.tool("xdotool", "key", "Up", "Return")
                self.assert_exit(p, 1, what)
                self.assertTrue(os.path.islink(self.ini))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), after)


class Languages(XTest):
    """The dialog and the messages in the user's language, the dialog under real
    window managers (openbox, fluxbox) that draw its title with their own fonts."""
    CASES = [
        # (LANG, the dialog's title, the message without a display)
        ("C", ENGLISH_TITLE, "cannot open the X display"),
        ("en_US.UTF-8", ENGLISH_TITLE, "cannot open the X display"),
        ("ja_JP.UTF-8", JAPANESE_TITLE, "X ディスプレイを開けません"),
    ]

    def start_window_manager(self, name, lang):
        """The manager in the user's locale, as the user's session starts it: its
        font then comes from fontconfig for that language."""
        home = tempfile.mkdtemp(prefix="nelisav-wm-", dir=self.x.config)
        # No wallpaper: fluxbox would otherwise pop up a note that it has no program to set one.
        os.makedirs(os.path.join(home, ".fluxbox"))
        with open(os.path.join(home, ".fluxbox", "overlay"), "w") as f:
            f.write("background: none\n")
        wm = subprocess.Popen([name], env=dict(in_locale(self.x.env, lang), HOME=home), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        end = time.monotonic() + 15
        while time.monotonic() < end and "window id" not in self.x.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
            time.sleep(0.2)
        time.sleep(0.5)
        return wm

    def test_dialog_title_and_texts_follow_the_locale_under_window_managers(self):
        managers = [m for m in ("openbox", "fluxbox") if shutil.which(m)]
        if not managers:
            self.skipTest("no openbox or fluxbox")
        for manager in managers:
            for lang, title, _ in self.CASES:
                with self.subTest(manager=manager, lang=lang):
                    wm = self.start_window_manager(manager, lang)
                    try:
                        p = self.start("/c", env=in_locale(self.x.env, lang))
                        w = self.x.wait_window("^" + re.escape(title) + "$", p)
                        self.assertEqual(self.x.tool("xdotool", "getwindowname", str(w)).strip(), title)
                        # Framed by the manager, which then draws the title.
                        end = time.monotonic() + 10
                        while time.monotonic() < end and "=" not in self.x.tool("xprop", "-id", str(w),
                                                                                 "_NET_FRAME_EXTENTS"):
                            time.sleep(0.2)
                        self.assertIn("=", self.x.tool("xprop", "-id", str(w), "_NET_FRAME_EXTENTS"), manager)
                        time.sleep(0.5)
                        # The manager's frame and title are part of what is looked at.
                        x, y, width, height = self.x.geometry(w)
                        path = os.path.join(ARGS.shots, f"dialog-{manager}-{lang.split('.')[0]}.png")
                        self.x.tool("import", "-window", "root", "-crop",
                                    f"{width + 80}x{height + 80}+{max(0, x - 40)}+{max(0, y - 50)}", "+repage",
                                    path, check=True, timeout=20)
                        self.x.tool("xdotool", "windowfocus", "--sync", str(w))
                        self.x.tool("xdotool", "key", "Escape")
                        self.assert_exit(p, 0, f"Escape under {manager} in {lang}")
                    finally:
                        stop(wm)
                        # The next manager is seen coming up by this mark, which a killed one leaves behind.
                        self.x.tool("xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK")

    def test_messages_follow_the_locale(self):
        for lang, _, message in self.CASES:
            with self.subTest(lang):
                rc, err = self.x.run("/s", env=dict(in_locale(self.x.env, lang), DISPLAY=":65000"))
                self.assertNotEqual(rc, 0)
                self.assertIn(message, err)

    def test_a_refused_save_is_reported_in_the_locale(self):
        cases = [("C", ENGLISH_TITLE, "it is read-only; the setting was not saved"),
                 ("ja_JP.UTF-8", JAPANESE_TITLE, "読み取り専用です。設定は保存されていません")]
        for lang, title, reason in cases:
            with self.subTest(lang):
                if os.path.exists(self.ini):
                    os.chmod(self.ini, 0o644)
                with open(self.ini, "w") as f:
                    f.write("[ScSave Section]\nCharCnt=4\n")
                os.chmod(self.ini, 0o444)
                p = self.start("/c", env=in_locale(self.x.env, lang))
                w = self.x.wait_window("^" + re.escape(title) + "$", p)
                self.x.tool("xdotool", "windowfocus", "--sync", str(w))
                self.x.tool("xdotool", "key", "Up", "Return")
                self.assertEqual(wait_exit(p), 1)
                said = p.stderr.read()
                self.assertIn(self.ini, said)
                self.assertIn(reason, said)


class Arguments(XTest):
    def test_invalid_arguments(self):
        cases = [["/x"], ["x"], ["1"], ["/p:1234"], ["-foo"], ["/\ts"], ["/a", "1234"], ["-count", "abc", "/s"],
                 ["-count"], ["-window-id"]]
        for args in cases:
            with self.subTest(repr(args)):
                rc, err = self.x.run(*args)
                self.assertEqual(rc, 255)
                self.assertNotIn("X Error", err)
        self.assertEqual(self.x.windows("^Screen Saver$"), [])

    def test_no_display(self):
        env = dict(self.x.env, DISPLAY=":65000")
        rc, err = self.x.run("/s", env=env)
        self.assertNotEqual(rc, 0)
        self.assertEqual(self.x.run("/x", env=env)[0], 255)
        for args in [["/s"], ["/c"], []]:
            with self.subTest(args=args):
                rc, err = self.x.run(*args, env=env)
                self.assertNotIn(rc, (0, 1), "a status a caller reads as an end or the dialog's OK")
                self.assertEqual(len(err.splitlines()), 1, err)

    def test_help(self):
        for args in [["--help"], ["-h"], ["/s", "-h"], ["--help", "/bogus"]]:
            with self.subTest(args=args):
                r = subprocess.run([ARGS.nelisav, *args], env=dict(self.x.env, DISPLAY=":65000"),
                                   capture_output=True, text=True, timeout=10)
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout.startswith("usage: nelisav"), r.stdout)
                for option in ["-root", "-window-id", "-window", "-count", "/s", "/p", "/c"]:
                    self.assertIn(option, r.stdout)
                self.assertEqual(r.stderr, "")

    def test_each_rejection_says_why_in_one_line(self):
        cases = [(["/x"], "/x"), (["-foo"], "-foo"), (["/a", "1234"], "/a 1234"), (["-count", "abc", "/s"], "abc"),
                 (["-count"], "-count"), (["-window-id"], "-window-id"), (["-window-id", "bogus"], "bogus"),
                 (["/p", "123456789"], "123456789"), (["/p"], "/p"),
                 # a sign is no part of a number here, as --idle refuses it too
                 (["-count", "+5", "/s"], "+5"), (["-count", "-3", "/s"], "-3")]
        for args, named in cases:
            with self.subTest(args=args):
                rc, err = self.x.run(*args)
                self.assertEqual(rc, 255)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertIn(named, lines[0])
                self.assertIn("--help", lines[0])

    def test_losing_the_display(self):
        own = XSession()
        try:
            p = subprocess.Popen([ARGS.nelisav, "/s"], env=own.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
            self.procs.append(p)
            own.wait_window("^Screen Saver$", p)
            time.sleep(0.3)
            own.server.kill()
            own.server.wait(10)
            rc = wait_exit(p)
            self.assertNotIn(rc, (None, 0, 1))
            self.assertEqual(p.stderr.read().strip().count("\n"), 0)
        finally:
            if own.server.poll() is None:
                own.server.kill()
            shutil.rmtree(own.config, ignore_errors=True)

def under_limit(which, value):
    """A preexec_fn setting one resource limit (soft and hard, as `ulimit` does) and no core file."""
    def apply():
        resource.setrlimit(which, (value, value))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    return apply


def has_socket(pid):
    """Whether the process holds a socket: its display connection is open."""
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:") for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


class Limits(XTest):
    """What the run does when the display stops answering, and when it is short of stack, memory or
    descriptors: it ends in time, with the status of that kind of end and one line saying why."""
    # The sanitizer build reserves terabytes of shadow memory and needs larger frames.
    SANITIZED = os.environ.get("NELISAV_TEST_SANITIZED") == "1"

    def skip_when_sanitized(self, which):
        if self.SANITIZED and which in (resource.RLIMIT_AS, resource.RLIMIT_STACK):
            self.skipTest("a sanitizer build cannot run under this limit")

    def launch(self, args, limit=None, env=None):
        env = env or self.x.env
        if limit and self.SANITIZED:
            env = dict(env, ASAN_OPTIONS="detect_leaks=0")   # the leak check at exit needs descriptors of its own
        p = subprocess.Popen([ARGS.nelisav, *args], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=under_limit(*limit) if limit else None)
        self.procs.append(p)
        return p

    def wait_up(self, args, p):
        """Until the run shows what its mode shows (the idle timer: until it is connected)."""
        if args[0] == "--idle":
            end = time.monotonic() + 20
            while not has_socket(p.pid):
                self.assertIsNone(p.poll(), "the idle timer ended")
                self.assertLess(time.monotonic(), end, "the idle timer never connected")
                time.sleep(0.05)
        elif args[0] == "-root":
            self.wait_drawn("root", p, "limits-root")
        else:
            self.x.wait_window({"/s": "^Screen Saver$", "-window": "^nelisav$", "/c": ENGLISH_TITLE}[args[0]], p)

    def write_settings(self):
        with open(self.ini, "wb") as f:
            f.write(b"[ScSave Section]\r\nCharCnt=3\r\n")

    def test_termination_while_the_server_is_stopped(self):
        # Blocked in a call to the X server that never answers: each mode is still gone within 2 s, with
        # 128 + the signal (the dialog as Cancel does), and the settings file as it was.
        self.write_settings()
        cases = [(["/s"], signal.SIGTERM, 143), (["-window"], signal.SIGINT, 130), (["-root"], signal.SIGHUP, 129),
                 (["/c"], signal.SIGTERM, 0), (["--idle", "600"], signal.SIGTERM, 143)]
        for args, sig, status in cases:
            with self.subTest(args=args, signal=sig.name):
                p = self.launch(args, env=in_locale(self.x.env, "C"))
                self.wait_up(args, p)
                self.x.server.send_signal(signal.SIGSTOP)
                try:
                    p.send_signal(sig)
                    self.assertEqual(wait_exit(p, 2), status)
                finally:
                    self.x.server.send_signal(signal.SIGCONT)
                with open(self.ini, "rb") as f:
                    self.assertEqual(f.read(), b"[ScSave Section]\r\nCharCnt=3\r\n")

    def test_a_small_stack(self):
        # 64 KiB of stack, with a settings file to read: every mode comes up and ends on SIGTERM.
        self.write_settings()
        for args in (["/s"], ["-window"], ["-root"], ["/c"], ["--idle", "600"]):
            with self.subTest(args=args):
                self.skip_when_sanitized(resource.RLIMIT_STACK)
                p = self.launch(args, (resource.RLIMIT_STACK, 64 * 1024), env=in_locale(self.x.env, "C"))
                self.wait_up(args, p)
                p.terminate()
                self.assertEqual(wait_exit(p, 5), 0, p.stderr.read())

    def test_short_of_memory_or_descriptors(self):
        # Status 4 and one line naming what was missing, never a crash inside a library. A saver run
        # maps about 11 MB before its 1920x1080 back buffer (8 MB) is asked for, the dialog about 50 MB
        # before GTK starts.
        cases = [(["/s"], resource.RLIMIT_AS, 14000 * 1024, "back buffer"),
                 (["/c"], resource.RLIMIT_AS, 70000 * 1024, "memory for the dialog"),
                 (["/c"], resource.RLIMIT_NOFILE, 11, "file descriptors for the dialog"),
                 (["/s"], resource.RLIMIT_NOFILE, 5, "descriptor for the display connection"),
                 (["/s"], resource.RLIMIT_NOFILE, 4, "termination signals")]
        for args, which, value, named in cases:
            with self.subTest(args=args, limit=(which, value)):
                self.skip_when_sanitized(which)
                p = self.launch(args, (which, value), env=in_locale(self.x.env, "C"))
                self.assertEqual(wait_exit(p, 20), 4)
                lines = p.stderr.read().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(named, lines[0])

    def test_a_window_of_another_screen_is_refused_with_the_reason(self):
        own = XSession(more_screens=[(SCREEN_W, SCREEN_H)])
        try:
            holder = subprocess.Popen([ARGS.window_tool, "200", "150"], env=dict(own.env, DISPLAY=own.display + ".1"),
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                xid = holder.stdout.readline().strip()
                r = subprocess.run([ARGS.nelisav, "-window-id", xid], env=in_locale(own.env, "C"),
                                   capture_output=True, text=True, timeout=10)
                self.assertEqual(r.returncode, 255)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("another X screen", r.stderr)
            finally:
                holder.kill()
                holder.wait(5)
        finally:
            own.close()

    def test_the_dialog_losing_its_display(self):
        own = XSession()
        try:
            p = subprocess.Popen([ARGS.nelisav, "/c"], env=in_locale(own.env, "C"), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.procs.append(p)
            own.wait_window(ENGLISH_TITLE, p)
            own.server.kill()
            own.server.wait(10)
            self.assertEqual(wait_exit(p), 3)
            lines = p.stderr.read().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn("lost the connection", lines[0])
        finally:
            if own.server.poll() is None:
                own.server.kill()
            shutil.rmtree(own.config, ignore_errors=True)


def voluntary_switches(pid):
    """How often the process has given up the processor of its own accord: each sleep it woke from."""
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(), re.M).group(1))


class Unseen(XTest):
    """A run nobody can see sleeps without a timer and draws again once it is seen. Xvfb has no DPMS,
    so the monitor's power comes from a stand-in for libXext's calls, preloaded, that reads a file."""

    def foreign(self, width, height):
        tool = subprocess.Popen([ARGS.window_tool, str(width), str(height)], env=self.x.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.procs.append(tool)
        return int(tool.stdout.readline())

    def wakes_while_hidden(self, pid, per_second):
        """The wakes of three seconds once the run has gone quiet (a second with at most `per_second`);
        a run that never does is reported as it ran."""
        end = time.monotonic() + 20
        while True:
            before = voluntary_switches(pid)
            time.sleep(1.0)
            woke = voluntary_switches(pid) - before
            if woke <= per_second:
                break
            self.assertLess(time.monotonic(), end, f"still {woke} wakes a second after 20 s hidden")
        before = voluntary_switches(pid)
        time.sleep(3.0)
        return voluntary_switches(pid) - before

    def test_sleeps_while_nobody_sees_it_and_draws_again_when_seen(self):
        power = os.path.join(self.x.config, "power")
        env = dict(self.x.env, LD_PRELOAD=ARGS.fake_dpms, FAKE_DPMS_FILE=power,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")

        def covered(run):
            cover = subprocess.Popen([ARGS.window_tool, str(SCREEN_W), str(SCREEN_H)], env=self.x.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.procs.append(cover)
            cover.stdout.readline()
            return lambda: stop(cover)

        def unmapped(which):
            def hide(run):
                self.x.tool("xdotool", "windowunmap", str(run[which]), check=True)
                return lambda: self.x.tool("xdotool", "windowmap", str(run[which]), check=True)
            return hide

        def powered(level):
            def hide(run):
                with open(power, "w") as f:
                    f.write(level)
                return lambda: os.remove(power)
            return hide

        def trial():
            p = self.start("-window", env=env)
            frame = self.x.wait_window("^nelisav$", p)
            return {"proc": p, "frame": frame, "shown": frame}

        def inside_foreign():
            parent = self.foreign(640, 480)
            p = self.start("-window-id", str(parent), env=env)
            return {"proc": p, "parent": parent, "shown": parent}

        # what runs, how nobody gets to see it, and the wakes a second it may keep while hidden:
        # the monitor's power is asked for once a second, each time a wake and a reply.
        cases = [
            ("covered by another window", trial, covered, 0),
            ("its frame unmapped", trial, unmapped("frame"), 0),
            ("the foreign window it is in unmapped", inside_foreign, unmapped("parent"), 0),
            ("the monitor off", trial, powered("off"), 2),
            ("the monitor in standby", trial, powered("standby"), 2),
        ]
        for name, start, hide, per_second in cases:
            with self.subTest(name):
                run = start()
                self.wait_drawn(run["shown"], run["proc"], "unseen-before")
                show = hide(run)
                wakes = self.wakes_while_hidden(run["proc"].pid, per_second)
                self.assertLessEqual(wakes, 3 * per_second, f"{wakes} wakes in 3 s while {name}")
                show()
                self.assert_animated(run["shown"], "unseen-after")
                stop(run["proc"])


def main():
    def options(ap):
        ap.add_argument("--window-tool", required=True)
        ap.add_argument("--flood-tool", required=True)
        ap.add_argument("--late-manager", required=True)
        ap.add_argument("--xsettings-tool", required=True)
        ap.add_argument("--fake-dpms", required=True, help="a stand-in for libXext's DPMS calls, to preload")
    run_group(sys.modules[__name__], options)


if __name__ == "__main__":
    main()
