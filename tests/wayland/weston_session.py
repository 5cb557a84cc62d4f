"""A headless weston for the Wayland tests.

Like SwaySession (sway_session.py): weston runs as a user made for the run
when the tests run as root, with a runtime directory of its own, and every
client runs as that user in the same environment. The output is weston's
headless one drawn by the pixman renderer; --debug lets any client take a
screenshot (weston-screenshooter), and idle_time blanks the output (weston's
idle: the output goes to sleep and repaints nothing) after that many seconds
without input.

    with WestonSession(idle_time=2) as weston:
        p = weston.start("/path/to/nelisav", "-window")
        weston.shot("window")     # the output, as one PNG
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from test_user import TestUser  # noqa: E402

OUTPUT_SIZE = (1024, 640)


class WestonError(RuntimeError):
    pass


class WestonSession:
    def __init__(self, shots=None, size=OUTPUT_SIZE, idle_time=0):
        """idle_time: seconds without input before weston blanks the output (0: never)."""
        self.size = size
        self.idle_time = idle_time
        self.shots = shots or tempfile.mkdtemp(prefix="nelisav-shots-")
        os.makedirs(self.shots, exist_ok=True)
        self.user = TestUser("nelisavwes")
        self.runtime = os.path.join(self.user.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.user.own(self.runtime)
        self.config = os.path.join(self.user.home, "weston.ini")
        with open(self.config, "w") as f:
            # No panel, no wallpaper: a plain background, and windows the only thing drawn.
            f.write("[shell]\npanel-position=none\nbackground-color=0xffff00ff\nlocking=false\n"
                    "startup-animation=none\nclose-animation=none\nfocus-animation=none\n")
        self.user.own(self.config)
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-nelisav", "LANG": "C.UTF-8"}
        self.weston = None
        self.procs = []
        self.log = os.path.join(self.user.home, "weston.log")

    def start_weston(self):
        w, h = self.size
        argv = ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={w}", f"--height={h}",
                "--shell=desktop-shell.so", "--socket=wayland-nelisav", f"--config={self.config}",
                f"--idle-time={self.idle_time}", "--debug", f"--log={self.log}"]
        self.weston = subprocess.Popen(self.user.command(argv, dict(self.env, WAYLAND_DISPLAY="")),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        socket = os.path.join(self.runtime, "wayland-nelisav")
        end = time.monotonic() + 20
        while time.monotonic() < end:
            if self.weston.poll() is not None:
                raise WestonError(f"weston ended with {self.weston.returncode}: {self.log_tail()}")
            # The shell's client (the background) is up once it has drawn: a screenshot then shows it.
            if os.path.exists(socket) and self.run("weston-info", check=False).returncode == 0:
                return self
            time.sleep(0.1)
        raise WestonError(f"weston did not start within 20 s: {self.log_tail()}")

    def log_tail(self, lines=15):
        try:
            with open(self.log) as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(5)
        if self.weston and self.weston.poll() is None:
            self.weston.terminate()
            try:
                self.weston.wait(5)
            except subprocess.TimeoutExpired:
                self.weston.kill()
                self.weston.wait(5)
        self.user.remove()

    def __enter__(self):
        return self.start_weston()

    def __exit__(self, *exc):
        self.close()

    PASSED_ON = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")

    def command(self, argv, env=None):
        passed = {k: os.environ[k] for k in self.PASSED_ON if k in os.environ}
        return self.user.command(argv, {**passed, **self.env, **(env or {})})

    def start(self, *argv, env=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
        """A client of this weston, as its user; killed at close() if still running."""
        p = subprocess.Popen(self.command(argv, env), stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                             text=True, cwd=self.user.home)
        self.procs.append(p)
        return p

    def run(self, *argv, env=None, timeout=10, check=True):
        r = subprocess.run(self.command(argv, env), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=timeout, cwd=self.user.home)
        if check and r.returncode != 0:
            raise WestonError(f"{' '.join(argv)}: status {r.returncode}: {r.stderr.strip()}")
        return r

    def shot(self, name):
        """A weston-screenshooter picture of the output; the PNG's path in shots."""
        before = set(os.listdir(self.user.home))
        self.run("weston-screenshooter")
        made = [n for n in os.listdir(self.user.home) if n not in before and n.endswith(".png")]
        if not made:
            raise WestonError("weston-screenshooter wrote no picture")
        path = os.path.join(self.shots, f"{name}.png")
        shutil.move(os.path.join(self.user.home, made[0]), path)
        return path

    def wait_for(self, what, condition, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.1)
        raise WestonError(f"{what}: not within {timeout} s")
