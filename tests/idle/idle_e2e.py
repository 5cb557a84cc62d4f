#!/usr/bin/env python3
"""End-to-end tests of the idle timer, nelisav --idle SECONDS: on an X server
(Xvfb, the MIT-SCREEN-SAVER idle time, input through XTest) and on a headless
sway (its idle protocol, keys through a virtual keyboard). Each runs with a
session bus of its own (a dbus-daemon started here), where the timer serves
org.freedesktop.ScreenSaver, and a second one standing for the system bus;
the desktop services that cannot run here (logind, GNOME's session manager,
a desktop's own saver) are small fakes on those buses (fake_desktop_bus.py).

usage: idle_e2e.py X11|Wayland|ExtIdleNotify|Gnome|KWin --nelisav BIN [--inhibitor BIN] [--shots DIR]
"""
import glob
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The X11 suite's e2e module, not the Wayland suite's of the same name.
sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
import e2e  # noqa: E402
from compositor_session import CompositorSession  # noqa: E402
from sway_session import SwaySession  # noqa: E402
from suite import run_group, wait_exit  # noqa: E402

ARGS = None
PERIOD = 2
SAVER = "^Screen Saver$"
# How late a start may come on a loaded machine; early is never allowed.
LATE = 3.0
EARLY = 0.3


def no_core():
    """Savers made to crash here leave no core file behind."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def children(pid):
    r = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True)
    return [int(p) for p in r.stdout.split()]


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_for(condition, timeout, step=0.05):
    """The moment condition() held, or None when it did not within timeout seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return time.monotonic()
        time.sleep(step)
    return None


def is_saver(args):
    """The saver the watcher starts: this program with /s, on the display it watches."""
    words = args.split()
    return words[:1] == ["nelisav"] and words[-1:] == ["/s"]


def wait_until(what, condition, timeout, step=0.05):
    at = wait_for(condition, timeout, step)
    if at is None:
        raise AssertionError(f"{what}: not within {timeout} s")
    return at


FAKE = os.path.join(HERE, "fake_desktop_bus.py")
# The fakes need python3-dbus, which Debian packages for its own python3.
FAKE_PYTHON = "/usr/bin/python3"


class TestBus:
    """A bus daemon of the test's own; `command` wraps its command line (to run it as the test user)."""

    def __init__(self, command=lambda argv: argv):
        self.proc = subprocess.Popen(command(["dbus-daemon", "--session", "--nofork", "--print-address=1"]),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


class Fake:
    """One of fake_desktop_bus.py's services on a bus, told what to do line by line."""

    def __init__(self, kind, address, command=lambda argv, env: argv, env=None):
        env = dict(env or os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        self.proc = subprocess.Popen(command([FAKE_PYTHON, FAKE, kind], env), env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError(f"the fake {kind} did not start")

    def tell(self, what):
        self.proc.stdin.write(what + "\n")
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != "done " + what:
            raise RuntimeError(f"the fake did not take {what!r}")
        return time.monotonic()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)


def screensaver_call(env, method, *args):
    """A call of org.freedesktop.ScreenSaver through gdbus, from a client that leaves the bus after it."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.ScreenSaver", "--object-path",
                           "/ScreenSaver", "--method", "org.freedesktop.ScreenSaver." + method, *args],
                          env=env, capture_output=True, text=True, timeout=10, check=True).stdout.strip()


# A client that holds an inhibit as a player does: it inhibits, prints the
# cookie, and on "uninhibit" lets go by UnInhibit; or it just leaves the bus.
INHIBITING_CLIENT = """
import sys, dbus
s = dbus.Interface(dbus.SessionBus().get_object("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"),
                   "org.freedesktop.ScreenSaver")
cookie = s.Inhibit("nelisav-test", "a video")
print(cookie, flush=True)
for line in sys.stdin:
    if line.strip() == "uninhibit":
        s.UnInhibit(cookie)
        print("done", flush=True)
"""


def end_all(procs):
    """SIGTERM to each of the test's processes still running, and waits for it."""
    for p in procs:
        if p.poll() is None:
            p.terminate()
            p.wait(10)


class X11(e2e.XTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session_bus = TestBus()
        cls.system_bus = TestBus()
        cls.x.env["DBUS_SESSION_BUS_ADDRESS"] = cls.session_bus.address
        cls.x.env["DBUS_SYSTEM_BUS_ADDRESS"] = cls.system_bus.address
        cls.x.env.pop("XDG_SESSION_ID", None)

    @classmethod
    def tearDownClass(cls):
        cls.session_bus.close()
        cls.system_bus.close()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.watchers = []
        self.fakes = []

    def tearDown(self):
        end_all(self.watchers)   # SIGTERM, so that a saver still up goes with its watcher
        for f in self.fakes:
            f.close()
        super().tearDown()
        wait_until("the saver of the last test gone", lambda: not self.x.windows(SAVER), 10)
        self.x.tool("xset", "s", "600", check=True)   # the server's own default, whatever a test set

    def fake(self, kind, bus):
        f = Fake(kind, bus.address, env=self.x.env)
        self.fakes.append(f)
        return f

    def serving(self, watcher):
        """Waits until the watcher owns org.freedesktop.ScreenSaver."""
        def owned():
            if watcher.poll() is not None:
                raise AssertionError(f"the watcher ended with {watcher.returncode}: {watcher.stderr.read()!r}")
            return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                   "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                   "org.freedesktop.ScreenSaver"], env=self.x.env, capture_output=True,
                                  text=True).stdout.strip() == "(true,)"
        wait_until("the watcher serving org.freedesktop.ScreenSaver", owned, 10)

    def watch(self, *args):
        w = subprocess.Popen([ARGS.nelisav, "--idle", str(PERIOD), *args], env=self.x.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=no_core)
        self.watchers.append(w)
        return w

    def watch_after_input(self):
        """A watcher started just after input: the period runs from that input."""
        since = self.nudge()
        return self.watch(), since

    def nudge(self):
        self.x.tool("xdotool", "mousemove_relative", "1", "0", check=True)
        return time.monotonic()

    def wait_saver(self, watcher, since, name=None):
        """Waits for the saver window; checks it came a whole period after `since` and not much later."""
        def up():
            if watcher.poll() is not None:
                said = watcher.stderr.read() if watcher.stderr else "(stderr not kept)"
                raise AssertionError(f"the watcher ended with {watcher.returncode}: {said!r}")
            return self.x.windows(SAVER)
        at = wait_until("the saver window", up, PERIOD + LATE + 5)
        self.assertGreaterEqual(at - since, PERIOD - EARLY, "started before the idle period was over")
        self.assertLess(at - since, PERIOD + LATE, "started long after the idle period was over")
        self.assertEqual(len(children(watcher.pid)), 1, "one saver at a time")
        if name:
            self.assert_animated("root", name)
        return at

    def assert_no_saver_for(self, seconds, watcher, inputs=None):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if inputs:
                inputs()
            time.sleep(0.5)
            self.assertEqual(self.x.windows(SAVER), [], "a saver started")
            self.assertEqual(children(watcher.pid), [], "a saver started")
        self.assertIsNone(watcher.poll(), "the watcher ended")

    def test_starts_after_the_idle_period_and_again_after_the_next(self):
        w, since = self.watch_after_input()
        self.wait_saver(w, since, "idle-x11-first")
        # ps, top and pgrep know the saver by the program's name.
        named = subprocess.run(["pgrep", "-x", "-P", str(w.pid), "nelisav"], capture_output=True, text=True).stdout
        self.assertEqual([int(p) for p in named.split()], children(w.pid), "the saver is not named nelisav")
        # A key ends the saver; it comes back only a whole period after that key.
        self.x.tool("xdotool", "key", "a", check=True)
        ended = time.monotonic()
        wait_until("the saver closed by a key", lambda: not self.x.windows(SAVER), 5)
        self.wait_saver(w, ended, "idle-x11-again")

    def test_only_the_watcher_maps_the_bus_library_and_it_needs_its_module(self):
        def bus_libraries(pid):
            with open(f"/proc/{pid}/maps") as f:
                return sorted({line.split()[-1] for line in f if re.search(r"/lib(systemd|gcrypt)[.]", line)})

        w, since = self.watch_after_input()
        self.serving(w)
        self.assertTrue(bus_libraries(w.pid), "the watcher serves the bus without sd-bus?")
        self.wait_saver(w, since)
        self.assertEqual(bus_libraries(children(w.pid)[0]), [], "the saver maps the bus's libraries")
        # An install without its D-Bus module is broken: one line naming it, and the resource status.
        with tempfile.TemporaryDirectory() as prefix:
            program = os.path.join(prefix, "nelisav")
            shutil.copy(ARGS.nelisav, program)
            r = subprocess.run([program, "--idle", str(PERIOD)], env=e2e.in_locale(self.x.env, "C.UTF-8"),
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
            self.assertEqual(r.returncode, 4, r.stderr)
            self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
            self.assertRegex(r.stderr, r"^nelisav: cannot load the D-Bus module: " + re.escape(prefix) +
                             r"/(\.\./lib/nelisav/)?nelisav-dbus\.so: ")

    def test_input_keeps_it_off(self):
        # Pointer and keys through XTest, and the screen-saver reset with which
        # X video players keep the screen on.
        inputs = [("pointer", ["xdotool", "mousemove_relative", "--", "1", "1"], 5),
                  ("keys", ["xdotool", "key", "Shift_L"], 3),
                  ("xset s reset", ["xset", "s", "reset"], 3)]
        for what, argv, seconds in inputs:
            with self.subTest(what):
                w, _ = self.watch_after_input()
                try:
                    self.assert_no_saver_for(seconds, w, lambda: self.x.tool(*argv, check=True))
                    self.wait_saver(w, time.monotonic() - 0.5)
                finally:
                    w.terminate()
                    self.assertEqual(w.wait(10), 0)
                    wait_until("the saver ended with its watcher", lambda: not self.x.windows(SAVER), 5)

    def test_the_servers_saver_turned_off_keeps_it_off(self):
        # How X programs hold the server's saver off, and how they let it go;
        # the period counts from the letting go.
        root = self.x.tool("xwininfo", "-root").split("Window id: ")[1].split()[0]
        ways = [("xset s off", ["xset", "s", "off"], ["xset", "s", "600"]),
                ("a timeout of 0", ["xset", "s", "0"], ["xset", "s", "600"]),
                ("xdg-screensaver suspend", ["xdg-screensaver", "suspend", root],
                 ["xdg-screensaver", "resume", root])]
        for what, hold, release in ways:
            with self.subTest(what):
                self.x.tool(*hold, check=True)
                w, _ = self.watch_after_input()
                try:
                    self.assert_no_saver_for(PERIOD + LATE, w)
                    self.x.tool(*release, check=True)
                    self.wait_saver(w, time.monotonic())
                finally:
                    w.terminate()
                    self.assertEqual(w.wait(10), 0)
                    wait_until("the saver ended with its watcher", lambda: not self.x.windows(SAVER), 5)

    def test_a_dbus_inhibitor_keeps_it_off_until_it_lets_go_or_leaves(self):
        for how in ("uninhibit", "leaves the bus"):
            with self.subTest(how):
                w, _ = self.watch_after_input()
                self.serving(w)
                client = subprocess.Popen([FAKE_PYTHON, "-c", INHIBITING_CLIENT], env=self.x.env,
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                try:
                    self.assertGreater(int(client.stdout.readline()), 0, "no cookie")
                    self.assert_no_saver_for(PERIOD + LATE, w)
                    released = time.monotonic()   # no later than the client lets go
                    if how == "uninhibit":
                        client.stdin.write("uninhibit\n")
                        client.stdin.flush()
                        self.assertEqual(client.stdout.readline().strip(), "done")
                    else:
                        client.stdin.close()
                        client.wait(10)
                    self.wait_saver(w, released)
                finally:
                    end_all([client, w])
                    wait_until("the saver ended with its watcher", lambda: not self.x.windows(SAVER), 5)

    def test_an_inhibit_from_a_client_that_left_at_once_ends(self):
        # gdbus leaves the bus right after its call, without UnInhibit.
        w, _ = self.watch_after_input()
        self.serving(w)
        cookie = screensaver_call(self.x.env, "Inhibit", "gdbus", "test")
        self.assertRegex(cookie, r"^\(uint32 [1-9]\d*,\)$")
        self.wait_saver(w, time.monotonic())

    def test_simulated_activity_restarts_the_period_and_the_saver_is_said_active(self):
        monitor = subprocess.Popen(["dbus-monitor", "--session", "type='signal',interface='org.freedesktop.ScreenSaver',"
                                    "member='ActiveChanged'"], env=self.x.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        self.watchers.append(monitor)
        signals = Lines(monitor.stdout)
        w, _ = self.watch_after_input()
        self.serving(w)
        self.assertEqual(screensaver_call(self.x.env, "GetActive"), "(false,)")
        time.sleep(PERIOD / 2)
        screensaver_call(self.x.env, "SimulateUserActivity")
        self.wait_saver(w, time.monotonic())
        self.assertEqual(screensaver_call(self.x.env, "GetActive"), "(true,)")
        self.assertTrue(signals.wait_for("boolean true", 5), "no ActiveChanged(true)")
        self.x.tool("xdotool", "key", "a", check=True)
        wait_until("the saver closed by a key", lambda: not self.x.windows(SAVER), 5)
        self.assertTrue(signals.wait_for("boolean false", 5), "no ActiveChanged(false)")
        self.assertEqual(screensaver_call(self.x.env, "GetActive"), "(false,)")

    def test_without_a_session_bus_it_says_so_and_goes_on(self):
        since = self.nudge()
        w = subprocess.Popen([ARGS.nelisav, "--idle", str(PERIOD)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True,
                             env=dict(self.x.env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus"))
        self.watchers.append(w)
        said = Lines(w.stderr)
        self.assertTrue(said.wait_for("no session bus", 10))
        self.wait_saver(w, since)
        w.terminate()
        self.assertEqual(w.wait(10), 0)
        self.assertEqual(said.rest(), [])

    def test_a_desktops_own_saver_is_followed(self):
        desktop = self.fake("screensaver", self.session_bus)
        desktop.tell("active")
        w, _ = self.watch_after_input()
        said = Lines(w.stderr)
        self.assertTrue(said.wait_for("another program serves org.freedesktop.ScreenSaver", 10))
        self.assert_no_saver_for(PERIOD + LATE, w)
        self.wait_saver(w, desktop.tell("inactive"))
        # The desktop's saver leaves the bus: the watcher serves the name, and says its own saver runs.
        desktop.close()
        self.serving(w)
        self.assertEqual(screensaver_call(self.x.env, "GetActive"), "(true,)")

    def test_gnomes_session_inhibitor_keeps_it_off(self):
        gnome = self.fake("gnome-session", self.session_bus)
        gnome.tell("inhibit")
        w, _ = self.watch_after_input()
        self.assert_no_saver_for(PERIOD + LATE, w)
        self.wait_saver(w, gnome.tell("uninhibit"))

    def test_a_locked_session_has_no_saver_and_locking_ends_one(self):
        logind = self.fake("logind", self.system_bus)
        logind.tell("lock")
        w, _ = self.watch_after_input()
        self.assert_no_saver_for(PERIOD + LATE, w)
        self.wait_saver(w, logind.tell("unlock"))
        # The lock screen is what the user sees next: LockedHint set, or logind asking for the lock.
        for how in ("lock", "ask-lock"):
            with self.subTest(how):
                if not self.x.windows(SAVER):
                    logind.tell("unlock")
                    self.nudge()
                    wait_until("the saver", lambda: self.x.windows(SAVER), PERIOD + LATE + 5)
                saver = children(w.pid)[0]
                logind.tell(how)
                wait_until("the saver ended by the lock", lambda: not alive(saver), 5)
                self.assertIsNone(w.poll(), "the watcher ended")

    def test_a_saver_that_crashes_does_not_end_the_watching(self):
        w, since = self.watch_after_input()
        self.wait_saver(w, since)
        saver = children(w.pid)[0]
        os.kill(saver, signal.SIGSEGV)
        wait_until("the crashed saver reaped", lambda: not alive(saver), 5)
        # Still idle, but no input since the last start: it is not started again at once...
        self.assert_no_saver_for(PERIOD + 1, w)
        # ...only a whole period after the next input.
        self.wait_saver(w, self.nudge())
        w.terminate()
        self.assertEqual(w.wait(10), 0)
        # "by signal 11"; a sanitizer build catches the fault itself and ends with a status.
        self.assertRegex(w.stderr.read(), r"the saver ended (by signal 11|with status \d+); still watching")

    def test_a_stderr_nobody_reads_changes_nothing(self):
        # Session starters that close stderr, and loggers that went away: the report of a killed saver
        # goes nowhere, and the watching goes on through the next period.
        def closed():
            no_core()
            os.close(2)
        for what in ("closed", "a pipe nobody reads"):
            with self.subTest(stderr=what):
                read_end, write_end = os.pipe()
                since = self.nudge()
                w = subprocess.Popen([ARGS.nelisav, "--idle", str(PERIOD)], env=self.x.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=write_end,
                                     preexec_fn=closed if what == "closed" else no_core)
                os.close(write_end)
                os.close(read_end)
                self.watchers.append(w)
                self.wait_saver(w, since)
                saver = children(w.pid)[0]
                os.kill(saver, signal.SIGKILL)
                wait_until("the killed saver reaped", lambda: not alive(saver), 5)
                self.wait_saver(w, self.nudge())
                w.terminate()
                self.assertEqual(w.wait(10), 0)
                wait_until("the saver window gone", lambda: not self.x.windows(SAVER), 5)

    def test_termination_ends_the_watcher_and_its_saver(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                w, since = self.watch_after_input()
                self.wait_saver(w, since)
                saver = children(w.pid)[0]
                w.send_signal(sig)
                self.assertEqual(w.wait(10), 0)
                self.assertFalse(alive(saver), "the saver outlived its watcher")
                wait_until("the saver window gone", lambda: not self.x.windows(SAVER), 5)
                self.assertEqual(w.stderr.read(), "")

    def test_termination_while_the_server_is_stopped_ends_the_saver_too(self):
        # The saver is blocked on a server that stopped answering: the watcher passes the signal on,
        # and both are gone within 2 s (the saver killed if need be), the watcher with 128 + SIGTERM.
        w, since = self.watch_after_input()
        self.wait_saver(w, since)
        saver = children(w.pid)[0]
        self.x.server.send_signal(signal.SIGSTOP)
        try:
            w.terminate()
            self.assertEqual(wait_exit(w, 2), 128 + signal.SIGTERM)
            self.assertFalse(alive(saver), "the saver outlived its watcher")
        finally:
            self.x.server.send_signal(signal.SIGCONT)

    def test_bad_periods_are_refused(self):
        cases = [[], ["0"], ["-3"], ["abc"], ["2.5"], [""], ["+2"], ["86401"], ["99999999999999999999"],
                 ["2", "/s"], ["2", "-window"]]
        for args in cases:
            with self.subTest(args=args):
                r = subprocess.run([ARGS.nelisav, "--idle", *args], env=self.x.env, capture_output=True, text=True,
                                   timeout=10)
                self.assertEqual(r.returncode, 2)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertIn("--help", lines[0])
        self.assertEqual(self.x.windows(SAVER), [])

    def test_losing_the_display_ends_it(self):
        own = e2e.XSession()
        try:
            env = dict(own.env, DBUS_SESSION_BUS_ADDRESS=self.session_bus.address)
            w = subprocess.Popen([ARGS.nelisav, "--idle", "30"], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.watchers.append(w)
            time.sleep(0.5)
            own.server.kill()
            own.server.wait(10)
            self.assertEqual(w.wait(10), 3)
            self.assertEqual(len(w.stderr.read().splitlines()), 1)
        finally:
            if own.server.poll() is None:
                own.server.kill()
            shutil.rmtree(own.config, ignore_errors=True)

    def test_no_display(self):
        r = subprocess.run([ARGS.nelisav, "--idle", "2"], env=dict(self.x.env, DISPLAY=":65000"),
                           capture_output=True, text=True, timeout=10)
        self.assertEqual(r.returncode, 3)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)


class SaverWaits:
    """What the compositor and desktop groups wait for, by their savers(): a
    saver of the watcher's once its idle period is over, and none before."""

    def wait_saver(self, watcher, since):
        def up():
            if watcher.poll() is not None:
                raise AssertionError(f"the watcher ended with {watcher.returncode}: {watcher.stderr.read()!r}")
            return self.savers()
        at = wait_until("the saver started", up, PERIOD + LATE + 5)
        self.assertGreaterEqual(at - since, PERIOD - EARLY, "started before the idle period was over")
        self.assertLess(at - since, PERIOD + LATE, "started long after the idle period was over")
        return at

    def assert_no_saver_for(self, seconds, inputs=None):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if inputs:
                inputs()
            time.sleep(0.5)
            self.assertEqual(self.savers(), [], "a saver started")


class Wayland(SaverWaits, unittest.TestCase):
    """The watcher on sway's idle protocol. The saver it starts is this program's
    /s: full screen on sway itself where the program draws natively on Wayland,
    else on an X server given to it in DISPLAY (the test's Xvfb)."""

    @classmethod
    def setUpClass(cls):
        cls.x = e2e.XSession()
        cls.sway = SwaySession(shots=ARGS.shots).start_sway()

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()
        cls.x.close()

    def setUp(self):
        self.watcher = None

    def tearDown(self):
        if self.watcher:
            pid = self.watcher_pid()
            if pid:
                os.kill(pid, signal.SIGTERM)
                wait_until("the watcher ended", lambda: not alive(pid), 10)
            self.watcher.wait(10)
        wait_until("the saver of the last test gone", lambda: not self.savers(), 10)

    def processes(self):
        r = subprocess.run(["ps", *self.sway.user.uid_option(), "-o", "pid=,args="], capture_output=True, text=True)
        return [(int(pid), args) for pid, args in (line.strip().split(None, 1) for line in r.stdout.splitlines())]

    def savers(self):
        return [pid for pid, args in self.processes() if is_saver(args) and alive(pid)]

    def watcher_pid(self):
        found = [pid for pid, args in self.processes() if args.endswith(f"nelisav --idle {PERIOD}")]
        return found[0] if found else None

    def watch(self):
        self.watcher = self.sway.start(os.path.abspath(ARGS.nelisav), "--idle", str(PERIOD),
                                       env={"DISPLAY": self.x.display})
        wait_until("the watcher running", self.watcher_pid, 10)

    def wait_saver(self, since):
        return SaverWaits.wait_saver(self, self.watcher, since)

    def key(self):
        self.sway.key("Shift_L")
        return time.monotonic()

    def look_at_the_saver(self, name):
        """The saver as the user sees it: on sway's outputs when it covers them, else on the X server."""
        time.sleep(1.0)
        shot = self.sway.shot(name)
        if self.x.windows(SAVER):
            shot = self.x.shot("root", name + "-x")
        else:
            self.assertGreater(e2e.XSession.mean(shot), 0.0, f"{shot} is black")
            magenta = subprocess.run(["convert", shot, "-fill", "black", "-opaque", "#ff00ff", "-format",
                                      "%[fx:mean]", "info:"], capture_output=True, text=True, check=True).stdout
            self.assertEqual(float(magenta), e2e.XSession.mean(shot), f"{shot} shows sway's background")
        self.assertGreater(e2e.XSession.mean(shot), 0.0, f"{shot} is black")

    def end_saver(self):
        """Keys until the saver has gone: on sway, and on the X server when the
        saver is there (a saver still mapping its window misses a key). Gives
        when the last key went, where the next idle period starts: a saver can
        take a while to end after it (the ASan build's leak check at exit)."""
        pressed = []
        def pressed_and_gone():
            self.sway.key("Escape")
            if self.x.windows(SAVER):
                self.x.tool("xdotool", "key", "Escape", check=True)
            pressed.append(time.monotonic())
            return wait_for(lambda: not self.savers(), 0.5)
        wait_until("the saver closed by a key", pressed_and_gone, 10, step=0)
        return pressed[-1]

    def test_starts_after_the_idle_period_not_while_keys_come_and_again(self):
        self.watch()
        self.assert_no_saver_for(5, self.key)
        self.wait_saver(self.key())
        self.look_at_the_saver("idle-wayland-first")
        self.wait_saver(self.end_saver())
        self.end_saver()

    def test_an_idle_inhibitor_keeps_it_off(self):
        inhibitor = subprocess.Popen(self.sway.command([os.path.abspath(ARGS.inhibitor)]), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(inhibitor.stdout.readline().strip(), "ready")
            self.watch()
            self.key()
            self.assert_no_saver_for(PERIOD + LATE)
        finally:
            inhibitor.stdin.close()
            inhibitor.wait(10)
        # Without the inhibitor, the next idle period starts it.
        self.wait_saver(self.key())
        self.end_saver()


class BusDesktop(SaverWaits, unittest.TestCase):
    """A Wayland compositor run as the test user with a session bus of its own
    and a second bus standing for the system bus, for the watcher and the
    fakes. A subclass starts its compositor in start_compositor()."""

    PREFIX = "nelisavdesk"

    @classmethod
    def setUpClass(cls):
        # The log kept in the shots: it outlives the test user's home.
        cls.session = CompositorSession(cls.PREFIX, ARGS.shots, log=os.path.join(ARGS.shots, cls.PREFIX + ".log"))
        cls.user = cls.session.user
        cls.env = cls.session.env
        del cls.env["WAYLAND_DISPLAY"]   # until the compositor is up
        cls.bus = TestBus(lambda argv: cls.command(argv))
        cls.system_bus = TestBus(lambda argv: cls.command(argv))
        cls.env["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address
        cls.env["DBUS_SYSTEM_BUS_ADDRESS"] = cls.system_bus.address
        cls.start_compositor()

    @classmethod
    def tearDownClass(cls):
        cls.session.end_compositor()
        cls.bus.close()
        cls.system_bus.close()
        cls.session.close()

    @classmethod
    def command(cls, argv, env=None):
        return cls.session.command(argv, env)

    @classmethod
    def run_compositor(cls, argv, display):
        cls.session.launch(argv)
        cls.env["WAYLAND_DISPLAY"] = display
        cls.session.wait_up(argv[0], lambda: os.path.exists(os.path.join(cls.env["XDG_RUNTIME_DIR"], display)),
                            30, step=0.2)

    @classmethod
    def owned(cls, name):
        r = subprocess.run(cls.command(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                        "--object-path", "/org/freedesktop/DBus", "--method",
                                        "org.freedesktop.DBus.NameHasOwner", name]), capture_output=True, text=True)
        return r.stdout.strip() == "(true,)"

    def setUp(self):
        self.procs = []

    def tearDown(self):
        end_all(self.procs)
        wait_until("the saver of the last test gone", lambda: not self.savers(), 10)

    def fake(self, kind, bus):
        f = Fake(kind, bus.address, command=self.command)
        self.procs.append(f.proc)
        return f

    def savers(self):
        r = subprocess.run(["ps", *self.user.uid_option(), "-o", "pid=,args="], capture_output=True, text=True)
        found = (line.strip().split(None, 1) for line in r.stdout.splitlines())
        return [int(pid) for pid, args in found if is_saver(args) and alive(int(pid))]

    WATCH_ARGS = []

    def watch(self):
        w = subprocess.Popen(self.command([os.path.abspath(ARGS.nelisav), *self.WATCH_ARGS, "--idle", str(PERIOD)]),
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.procs.append(w)
        return w



class Gnome(BusDesktop):
    """The watcher on GNOME's compositor: a headless mutter, which offers no
    Wayland idle protocol but counts the idle time over D-Bus. Keys come
    through mutter's remote-desktop interface (mutter_input.py); GNOME's
    session manager is a fake on the same bus. The saver is this program's
    /s, full screen on mutter."""

    PREFIX = "nelisavgnome"

    @classmethod
    def start_compositor(cls):
        cls.run_compositor(["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1920x1080",
                            "--wayland-display", "wayland-nelisav"], "wayland-nelisav")
        cls.start_compositor_services()

    @classmethod
    def start_compositor_services(cls):
        """Waits for mutter's services on the bus and starts the remote-desktop keyboard."""
        wait_until("mutter's idle monitor and remote desktop on the bus", lambda: cls.owned(
            "org.gnome.Mutter.IdleMonitor") and cls.owned("org.gnome.Mutter.RemoteDesktop"), 30, step=0.2)
        cls.input = subprocess.Popen(cls.command([FAKE_PYTHON, os.path.join(HERE, "mutter_input.py")]),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if cls.input.stdout.readline().strip() != "ready":
            raise RuntimeError("mutter's remote-desktop session did not start")

    @classmethod
    def tearDownClass(cls):
        end_all([cls.input])
        super().tearDownClass()

    def key(self):
        self.input.stdin.write("key\n")
        self.input.stdin.flush()
        self.assertEqual(self.input.stdout.readline().strip(), "done")
        return time.monotonic()

    def end_saver(self):
        """Keys until the saver has gone (one still mapping its window misses a key); when the last key went."""
        pressed = []
        def pressed_and_gone():
            pressed.append(self.key())
            return wait_for(lambda: not self.savers(), 0.5)
        wait_until("the saver closed by a key", pressed_and_gone, 10, step=0)
        return pressed[-1]

    def test_mutters_idle_time_starts_it_and_keys_keep_it_off(self):
        w = self.watch()
        self.assert_no_saver_for(PERIOD + LATE, self.key)
        self.wait_saver(w, self.key())
        # A key ends the saver; the next comes a whole period after that key.
        self.wait_saver(w, self.end_saver())

    def test_a_session_manager_inhibitor_keeps_it_off(self):
        gnome = self.fake("gnome-session", self.bus)
        gnome.tell("inhibit")
        w = self.watch()
        self.key()
        self.assert_no_saver_for(PERIOD + LATE)
        # The period counts from the letting go, and after the next key from that key again.
        self.wait_saver(w, gnome.tell("uninhibit"))
        self.wait_saver(w, self.end_saver())


class GnomeXwayland(Gnome):
    """The same on the X11 side of a GNOME session (--backend x11 on mutter's
    Xwayland), whose X server has no MIT-SCREEN-SAVER: mutter counts for it."""

    PREFIX = "nelisavgnomex"
    WATCH_ARGS = ["--backend", "x11"]

    @classmethod
    def start_compositor(cls):
        cls.run_compositor(["mutter", "--headless", "--wayland", "--virtual-monitor", "1920x1080",
                            "--wayland-display", "wayland-nelisav"], "wayland-nelisav")

        def xwayland():
            with open(cls.session.log) as f:
                found = re.search(r"Using public X11 display (:\d+)", f.read())
            auth = glob.glob(os.path.join(cls.env["XDG_RUNTIME_DIR"], ".mutter-Xwaylandauth.*"))
            return found and auth and (found.group(1), auth[0])
        wait_until("mutter's Xwayland", xwayland, 30, step=0.2)
        cls.env["DISPLAY"], cls.env["XAUTHORITY"] = xwayland()
        cls.start_compositor_services()

    def end_saver(self):
        """As on mutter's own side; when its keys do not end the saver, says
        whether the X side does: the saver holding the X focus, and a key sent
        straight into Xwayland (XTest) ending it, put the fault in whether mutter
        hands its keyboard to Xwayland, not in how the saver reads input."""
        try:
            return super().end_saver()
        except AssertionError as e:
            env = dict(os.environ, DISPLAY=self.env["DISPLAY"], XAUTHORITY=self.env["XAUTHORITY"])
            focus = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=env, capture_output=True,
                                   text=True).stdout.strip()
            subprocess.run(["xdotool", "key", "Shift_L"], env=env, check=True)
            ended = wait_for(lambda: not self.savers(), 5) is not None
            raise AssertionError(f"{e}; the X focus on {focus!r}; a key sent into Xwayland itself "
                                 f"{'ended' if ended else 'did not end'} it") from None


class KWin(BusDesktop):
    """The watcher on KDE's compositor, kwin_wayland with a virtual output and
    no input devices (its idle time runs from when the watcher asks): its
    ext-idle-notify-v1, an idle inhibitor on a mapped window, and the lock
    told by a fake logind. kwin_wayland carries a file capability
    (cap_sys_resource) that a container may not grant, which stops it from
    starting at all; a copy without it runs the same compositor."""

    PREFIX = "nelisavkwin"

    @classmethod
    def start_compositor(cls):
        kwin = os.path.join(cls.user.home, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)   # the copy has no capability
        cls.run_compositor([kwin, "--virtual", "--no-lockscreen", "--socket", "wayland-nelisav", "--width", "1280",
                            "--height", "720"], "wayland-nelisav")

    def test_starts_after_the_period_not_while_a_window_inhibits_idle(self):
        inhibitor = subprocess.Popen(self.command([os.path.abspath(ARGS.inhibitor)]), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.procs.append(inhibitor)
        self.assertEqual(inhibitor.stdout.readline().strip(), "ready")
        w = self.watch()
        self.assert_no_saver_for(PERIOD + LATE)
        # It lets go on reading the end of its input, which can be well before
        # it has exited (the sanitizer build's leak check at exit).
        released = time.monotonic()
        inhibitor.stdin.close()
        inhibitor.wait(10)
        self.wait_saver(w, released)

    def test_a_locked_session_has_no_saver_and_locking_ends_one(self):
        logind = self.fake("logind", self.system_bus)
        logind.tell("lock")
        w = self.watch()
        self.assert_no_saver_for(PERIOD + LATE)
        self.wait_saver(w, logind.tell("unlock"))
        saver = self.savers()[0]
        logind.tell("lock")
        wait_until("the saver ended by the lock", lambda: not alive(saver), 5)
        self.assert_no_saver_for(PERIOD + LATE)
        self.assertIsNone(w.poll(), "the watcher ended")


class Lines:
    """Lines of a pipe as they come, read without Python's buffering (which
    would hide lines it has taken in from a select on the pipe)."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.buffer = b""

    def next(self, timeout):
        """The next line, or None when none comes within timeout seconds."""
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return None
            chunk = os.read(self.fd, 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def wait_for(self, text, timeout):
        """Whether a line holding text comes within timeout seconds (lines before it are dropped)."""
        end = time.monotonic() + timeout
        while True:
            line = self.next(max(0.0, end - time.monotonic()))
            if line is None:
                return False
            if text in line:
                return True

    def rest(self):
        """Every line still to come, up to the end of the pipe."""
        lines = []
        while (line := self.next(10)) is not None:
            lines.append(line)
        return lines


class ExtIdleNotify(unittest.TestCase):
    """The watcher on a display with ext-idle-notify-v1 (a small fake compositor
    that also offers the KDE protocol, unimplemented: the standard one must be
    the one used). The saver it starts cannot show on that display and ends at
    once, which the watcher reports; each report is one start."""

    def setUp(self):
        self.runtime = tempfile.mkdtemp(prefix="nelisav-wl-")
        self.procs = []

    def tearDown(self):
        end_all(self.procs)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def compositor(self, *args):
        p = subprocess.Popen([ARGS.fake_compositor, *args], env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.procs.append(p)
        p.said = Lines(p.stdout)
        return p, p.said.next(10)

    def watch(self, socket):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
               "WAYLAND_DISPLAY": socket, "XDG_CONFIG_HOME": self.runtime}
        w = subprocess.Popen([ARGS.nelisav, "--idle", "1"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        w.said = Lines(w.stderr)
        self.procs.append(w)
        return w

    def saver_started(self, watcher, timeout):
        """Whether the watcher reports a saver's end within timeout seconds."""
        return watcher.said.wait_for("the saver ended", timeout)

    def test_idled_starts_the_saver_and_only_resumed_rearms_it(self):
        fake, socket = self.compositor()
        w = self.watch(socket)
        self.assertTrue(fake.said.wait_for("idled", 1 + LATE), "the compositor sent no idled")
        self.assertTrue(self.saver_started(w, LATE), "no saver after idled")
        # Still idle: nothing more until the user comes back and goes idle again.
        self.assertFalse(self.saver_started(w, 1.5), "started again without input")
        fake.stdin.write("input\n")
        fake.stdin.flush()
        self.assertTrue(fake.said.wait_for("idled", 1 + LATE), "the compositor sent no idled")
        self.assertTrue(self.saver_started(w, LATE), "no saver after the second idled")
        w.terminate()
        self.assertEqual(w.wait(10), 0)

    def test_a_compositor_without_an_idle_protocol_is_refused(self):
        _, socket = self.compositor("bare")
        w = self.watch(socket)
        self.assertEqual(w.wait(10), 3)
        said = w.said.rest()
        self.assertEqual(len(said), 1, said)
        self.assertIn("idle protocol", said[0])


def main():
    def options(ap):
        ap.add_argument("--inhibitor")
        ap.add_argument("--fake-compositor")
    run_group(sys.modules[__name__], options, e2e)


if __name__ == "__main__":
    main()
