"""The Wine suite's environment: one Xvfb display and one Wine prefix made by
the setup fixture, shared by every group, with wineserver kept alive between
cases. Standard library only."""
import errno
import json
import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77   # CTest's skip code for a machine without Wine or Xvfb
WINE64 = "/usr/lib/wine/wine64"   # Debian's wine64 package; /usr/bin/wine prefers the 32-bit loader
WINE32 = "/usr/lib/wine/wine"     # Debian's wine32 package: the 32-bit loader
NO_32_BIT = "this machine's kernel cannot run 32-bit programs; the 32-bit .scr is not run"


def log(*parts):
    print(*parts, flush=True)


class Env:
    def __init__(self, state_dir):
        state_dir = os.path.abspath(state_dir)
        with open(os.path.join(state_dir, "env.json")) as f:
            self.state = json.load(f)
        self.prefix = self.state["prefix"]
        # A 64-bit prefix runs under the 64-bit loader; everything else is the 32-bit suite's.
        self.arch = self.state.get("arch", "win32")
        self.wine = WINE64 if self.arch == "win64" else "wine"
        self.display = self.state["display"]
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.windows = os.path.join(self.drive_c, "windows")
        self.system = os.path.join(self.windows, "system32")
        self.failures = []
        self.state_dir = state_dir

    def environ(self, **extra):
        env = dict(os.environ)
        for key in ("LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"):
            env.pop(key, None)
        env.update(DISPLAY=self.display, WINEPREFIX=self.prefix, WINEARCH=self.arch, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d", LC_ALL="C.UTF-8")
        env.update(extra)
        return env

    # ---- running Windows programs -------------------------------------------------
    def start(self, program, *args, cwd=None, **extra):
        return subprocess.Popen([self.wine, program, *map(str, args)], env=self.environ(**extra), cwd=cwd,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def run(self, program, *args, timeout=30, cwd=None, **extra):
        """Runs to the end; returns (exit code as the shell sees it, stdout)."""
        p = subprocess.run([self.wine, program, *map(str, args)], env=self.environ(**extra), cwd=cwd, timeout=timeout,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return p.returncode, p.stdout

    def probe(self, *args):
        """The window probe's answer as a dict, or None when it found nothing."""
        code, out = self.run(self.state["probe"], *args)
        if code != 0:
            return None
        return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)

    def reg_add(self, key, name, value, kind="REG_SZ"):
        self.run("reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f")

    def reg_delete(self, key, name):
        self.run("reg", "delete", key, "/v", name, "/f")

    # ---- the X display --------------------------------------------------------------
    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.environ(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout

    def screenshot(self, path, crop=None):
        args = ["import", "-window", "root"]
        if crop:
            x, y, w, h = crop
            args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        subprocess.run(args + [path], env=self.environ(), check=True)

    def pixels(self, crop=None):
        """The screen (or a part of it) as (width, height, RGB bytes)."""
        args = ["import", "-window", "root"]
        if crop:
            x, y, w, h = crop
            args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        ppm = subprocess.run(args + ["-depth", "8", "ppm:-"], env=self.environ(), check=True,
                             stdout=subprocess.PIPE).stdout
        fields, pos = [], 0
        while len(fields) < 4:   # P6 width height maxval, then one whitespace byte
            while ppm[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not ppm[pos:pos + 1].isspace():
                pos += 1
            fields.append(ppm[start:pos])
        return int(fields[1]), int(fields[2]), ppm[pos + 1:]

    # ---- checks ---------------------------------------------------------------------
    def check(self, ok, what):
        log(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            self.failures.append(what)
        return ok

    def finish(self):
        if self.failures:
            log("%d check(s) failed:" % len(self.failures))
            for f in self.failures:
                log("  " + f)
            return 1
        return 0


def wait_for(condition, timeout=10.0, step=0.2):
    """Polls condition() until it gives a true value or timeout seconds pass."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)


def wait_exit(process, timeout=10.0):
    """The process's exit code, or None (and the process killed) when it runs on."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def kernel_runs_32_bit():
    """False when the kernel refuses the 32-bit Wine loader as no program it can execute (a kernel built
    without 32-bit support, or with it switched off); True when it runs, or when there is no such loader
    to try (then /usr/bin/wine is the 64-bit one, and the suite's own checks say what fails)."""
    if not os.access(WINE32, os.X_OK):
        return True
    try:
        subprocess.run([WINE32, "--version"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    except OSError as e:
        if e.errno == errno.ENOEXEC:
            return False
        raise
    return True


def skip_without_32_bit(env):
    """Ends a group of the 32-bit .scr with CTest's skip code where the setup found 32-bit programs
    cannot run."""
    if not env.state.get("runs_32_bit", True):
        log("skipped: " + NO_32_BIT)
        sys.exit(SKIP)


def tools_missing():
    return [t for t in ("wine", "wineserver", "Xvfb", "xdotool", "import") if shutil.which(t) is None]


def main_for(run_group):
    """Common entry of the group scripts: state dir and paths from the command line."""
    missing = tools_missing()
    if missing:
        log("skipped: missing " + " ".join(missing))
        sys.exit(SKIP)
    env = Env(sys.argv[1])
    skip_without_32_bit(env)
    try:
        run_group(env)
    finally:
        # A saver left behind by a failed case must not spoil the next group.
        env.run("taskkill", "/f", "/im", "nelisav.scr", timeout=30)
    sys.exit(env.finish())


def install_scr(env):
    """Copies the built .scr into the prefix; returns its Windows path."""
    folder = os.path.join(env.drive_c, "nelisav")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(env.state["scr"], os.path.join(folder, "nelisav.scr"))
    return r"C:\nelisav\nelisav.scr"


def spawn(env, command_line, timeout_ms=15000):
    """Runs an exact Windows command line (bytes in the ANSI code page) through the
    probe; returns the 32-bit exit code, or None when it was still running."""
    answer = env.probe("spawn", command_line.hex(), str(timeout_ms))
    if answer is None or "exit" not in answer:
        return None
    return int(answer["exit"])


SAVER_CLASS = "WindowsScreenSaverClass"


def find_saver(env, title="Screen Saver"):
    return env.probe("find", SAVER_CLASS, title)


def start_saver(env, *args, timeout=15, **extra):
    """Starts the saver; returns (process, probe answer for its window or None)."""
    process = env.start(install_scr(env), *args, **extra)
    window = wait_for(lambda: find_saver(env) or (process.poll() is not None and "exited"), timeout)
    return process, window if isinstance(window, dict) else None


def lit_pixels(rgb):
    """How many pixels are not black, and how many distinct colours they use."""
    lit, colours = 0, set()
    for i in range(0, len(rgb), 3):
        pixel = rgb[i:i + 3]
        if pixel != b"\0\0\0":
            lit += 1
            if len(colours) < 64:
                colours.add(pixel)
    return lit, len(colours)


def read_bmp(path):
    """A 24-bit bottom-up BMP file as (width, height, RGB bytes top row first, the two reserved words of
    its file header, the two resolution fields of its info header as unsigned numbers), or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if len(data) < 54 or data[:2] != b"BM":
        return None
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    if int.from_bytes(data[28:30], "little") != 24 or width <= 0 or height <= 0:
        return None
    stride = (width * 3 + 3) & ~3
    if len(data) < offset + stride * height:
        return None
    rgb = bytearray()
    for y in range(height - 1, -1, -1):
        bgr = data[offset + y * stride:offset + y * stride + width * 3]
        row = bytearray(len(bgr))
        row[0::3], row[1::3], row[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rgb += row
    reserved = int.from_bytes(data[6:8], "little"), int.from_bytes(data[8:10], "little")
    resolution = int.from_bytes(data[38:42], "little"), int.from_bytes(data[42:46], "little")
    return width, height, bytes(rgb), reserved, resolution


def focus_x_window_of(env, pid_hint=None):
    """Gives the X input focus to the topmost Wine window, as a window manager would."""
    ids = env.xdotool("search", "--onlyvisible", "--classname", "nelisav.scr").split()
    if ids:
        env.xdotool("windowfocus", "--sync", ids[-1])
    return bool(ids)


def place_pointer(env, x, y, origin=(0, 0)):
    """Moves the pointer to x, y in Wine's coordinates (whose 0, 0 is the primary monitor's corner, at origin
    on the X screen) and waits until Wine reports it there: Wine learns the position from pointer motion,
    so a move onto the same spot would teach it nothing."""
    env.xdotool("mousemove", origin[0] + x + 37, origin[1] + y + 23)
    time.sleep(0.1)
    env.xdotool("mousemove", origin[0] + x, origin[1] + y)
    return wait_for(lambda: (env.probe("cursor") or {}).get("cursor") == "%d %d" % (x, y), 5)
