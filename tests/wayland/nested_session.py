"""GNOME's and KDE's compositors for the Wayland tests, shown in an X window
so that what they draw can be seen and clicked: mutter (--nested) and
kwin_wayland (its X11 windowed output), each in an Xvfb of its own, with a
session bus of its own, as a user made for the run when run as root. With
headless=True they run as they do in the idle tests instead, with a virtual
output and nothing to look at (mutter --headless, kwin_wayland --virtual).
Screenshots are of the Xvfb screen; the pointer is Xvfb's (xdotool), which
the compositor takes as its own.

    with NestedDesktop("mutter", shots) as desktop:
        p = desktop.start("/path/to/nelisav", "-window")
        desktop.shot("window")
        desktop.pointer("mousemove", "100", "100")

kwin_wayland carries a file capability (cap_sys_resource) that a container
may not grant, which stops it from starting at all: a copy without it runs
the same compositor.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from test_user import TestUser  # noqa: E402

SCREEN = (1280, 800)
PASSED_ON = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


class NestedDesktop:
    def __init__(self, kind, shots, headless=False):
        self.kind = kind
        self.headless = headless
        self.shots = shots
        os.makedirs(shots, exist_ok=True)
        self.user = TestUser("nelisavnest")
        self.runtime = os.path.join(self.user.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.user.own(self.runtime)
        self.xvfb = None
        self.compositor = None
        self.procs = []
        self.log = os.path.join(shots, f"{kind}{'-headless' if headless else ''}.log")

    def __enter__(self):
        try:
            self.start_compositor()
        except Exception:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start_compositor(self):
        w, h = SCREEN
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8", "WAYLAND_DISPLAY": "wayland-nested"}
        if not self.headless:
            read_fd, write_fd = os.pipe()
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
                                          "-nolisten", "tcp", "-noreset", "-ac"], pass_fds=(write_fd,),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            with os.fdopen(read_fd) as f:
                self.display = ":" + f.readline().strip()
            self.env["DISPLAY"] = self.display
        env = {}
        if self.kind == "mutter":
            argv = ["mutter", "--wayland", "--no-x11", "--wayland-display", "wayland-nested"]
            if self.headless:
                argv += ["--headless", "--virtual-monitor", f"{w}x{h}"]
            else:
                argv += ["--nested"]
                env = {"MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{w}x{h}"}
        else:
            kwin = os.path.join(self.user.home, "kwin_wayland")
            shutil.copy(shutil.which("kwin_wayland"), kwin)   # the copy has no capability
            argv = [kwin, *(["--virtual"] if self.headless else ["--x11-display", self.display]), "--no-lockscreen",
                    "--socket", "wayland-nested", "--width", str(w), "--height", str(h)]
        with open(self.log, "w") as log:
            self.compositor = subprocess.Popen(self.command(["dbus-run-session", "--", *argv], env),
                                               stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        socket = os.path.join(self.runtime, "wayland-nested")
        self.wait_for(f"{self.kind}'s socket", lambda: self.up() and os.path.exists(socket), 30)
        # Up once it answers a client: its globals listed.
        self.wait_for(f"{self.kind} answering", lambda: self.up() and subprocess.run(
            self.command(["weston-info"]), capture_output=True).returncode == 0, 30)

    def up(self):
        if self.compositor.poll() is not None:
            with open(self.log) as f:
                raise RuntimeError(f"{self.kind} ended with {self.compositor.returncode}: {f.read()[-2000:]}")
        return True

    def command(self, argv, env=None):
        passed = {k: os.environ[k] for k in PASSED_ON if k in os.environ}
        return self.user.command(argv, {**passed, **self.env, **(env or {})})

    def start(self, *argv, env=None, stderr=subprocess.PIPE):
        p = subprocess.Popen(self.command(list(argv), env), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=stderr, text=True)
        self.procs.append(p)
        return p

    def shot(self, name):
        path = os.path.join(self.shots, f"{self.kind}-{name}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True, timeout=20)
        return path

    def pointer(self, *command):
        subprocess.run(["xdotool", *command], env=dict(os.environ, DISPLAY=self.display), check=True, timeout=10)

    def wait_for(self, what, condition, timeout=15):
        end = time.monotonic() + timeout
        while True:
            got = condition()
            if got:
                return got
            if time.monotonic() > end:
                raise AssertionError(f"{self.kind}: no {what} within {timeout} s")
            time.sleep(0.2)

    def close(self):
        for p in self.procs + [self.compositor]:
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(5)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(10)
        self.user.remove()
