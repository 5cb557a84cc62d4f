"""A Wayland compositor run for the tests, and its clients.

Compositors refuse to run as root, so as root one runs as a user made for the
run (tests/test_user.py), with a runtime directory of its own; every client
the tests start runs as that user in the same environment, in its home. A
subclass (SwaySession, WestonSession, NestedDesktop, the idle tests' desktops)
knows how to start its compositor, when it is up, and how to ask it to end.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from test_user import TestUser  # noqa: E402


class CompositorSession:
    Error = RuntimeError
    # The sanitizer build's settings (its leak suppressions) reach the clients too.
    PASSED_ON = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")

    def __init__(self, prefix, shots=None, size=None, log=None):
        """prefix: the test user's name starts with it. shots: where screenshots
        are kept (a temporary folder otherwise). log: where the compositor's
        output goes (its home otherwise, as prefix.log)."""
        self.size = size
        self.shots = shots or tempfile.mkdtemp(prefix="nelisav-shots-")
        os.makedirs(self.shots, exist_ok=True)
        self.user = TestUser(prefix)
        self.runtime = os.path.join(self.user.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.user.own(self.runtime)
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-nelisav", "LANG": "C.UTF-8"}
        self.compositor = None
        self.procs = []
        self.log = log or os.path.join(self.user.home, prefix + ".log")

    # ---- the compositor -------------------------------------------------------
    def start_compositor(self):
        raise NotImplementedError

    def launch(self, argv, env=None, into_log=True, own_group=False):
        """Starts the compositor as the user; its output into the log unless it writes one itself.
        own_group: in a process group of its own, led by the compositor's process."""
        with open(self.log, "w") if into_log else open(os.devnull, "w") as out:
            self.compositor = subprocess.Popen(self.user.command(argv, dict(self.env, **(env or {}))),
                                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                               start_new_session=own_group)

    def wait_up(self, what, ready, timeout=20, step=0.1):
        """Self once ready() holds, checked while the compositor runs."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.compositor.poll() is not None:
                raise self.Error(f"{what} ended with {self.compositor.returncode}: {self.log_tail()}")
            if ready():
                return self
            time.sleep(step)
        raise self.Error(f"{what} did not start within {timeout} s: {self.log_tail()}")

    def log_tail(self, lines=15):
        try:
            with open(self.log) as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def ask_to_end(self):
        self.compositor.terminate()

    def end_compositor(self):
        if self.compositor and self.compositor.poll() is None:
            self.ask_to_end()
            try:
                self.compositor.wait(5)
            except subprocess.TimeoutExpired:
                self.compositor.kill()
                self.compositor.wait(5)

    def close(self):
        for p in self.procs:
            if p and p.poll() is None:
                p.kill()
                p.wait(5)
        self.end_compositor()
        self.user.remove()

    def __enter__(self):
        try:
            return self.start_compositor()
        except BaseException:   # no __exit__ then: the user and what started go now
            self.close()
            raise

    def __exit__(self, *exc):
        self.close()

    # ---- clients --------------------------------------------------------------
    def command(self, argv, env=None):
        passed = {k: os.environ[k] for k in self.PASSED_ON if k in os.environ}
        return self.user.command(argv, {**passed, **self.env, **(env or {})})

    def start(self, *argv, env=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
        """A client of this compositor, as its user; killed at close() if still running."""
        p = subprocess.Popen(self.command(argv, env), stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                             text=True, cwd=self.user.home)
        self.procs.append(p)
        return p

    def run(self, *argv, env=None, timeout=10, check=True):
        r = subprocess.run(self.command(argv, env), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=timeout, cwd=self.user.home)
        if check and r.returncode != 0:
            raise self.Error(f"{' '.join(argv)}: status {r.returncode}: {r.stderr.strip()}")
        return r

    def wait_for(self, what, condition, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.1)
        raise self.Error(f"{what}: not within {timeout} s")
