"""Monitors on an Xvfb screen of 2304x1440 split with xrandr --setmonitor, which
Wine's X11 driver sees through Xinerama, in a table of layouts: a 1280x1024
primary with a 1024x768 one to its right, and a 3x3 grid of 768x480 monitors
around a primary in the middle (Wine puts the primary at 0, 0, so the others
lie at negative coordinates). /s draws the scene on the primary and covers
every other monitor in black; input over another monitor closes it.
Its own display and prefix: the suite's screen is one monitor. With SCR and
HELPERS it runs that (64-bit) build in a 64-bit prefix.
  wine_monitors.py STATE_DIR [SCR HELPERS_DIR]"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import wine_env
import winelib
from winelib import wait_exit, wait_for

SCREEN = "2304x1440x24"
ROOT_COLOUR = b"\xff\x00\xff"
COVER_CLASS = "NelisavMonitorCover"

# name, the monitors in X coordinates (x, y, width, height), the primary first.
LAYOUTS = (
    ("two side by side", ((0, 0, 1280, 1024), (1280, 0, 1024, 768))),
    ("nine in a 3x3 grid", ((768, 480, 768, 480),) + tuple(
        (768 * c, 480 * r, 768, 480) for r in range(3) for c in range(3) if (r, c) != (1, 1))),
)


def make_env(state_dir, scr=None, helpers=None):
    suite = winelib.Env(state_dir)
    folder = os.path.join(suite.state_dir, "monitors")
    os.makedirs(folder, exist_ok=True)
    pid, display = wine_env.start_xvfb(SCREEN, 200)
    state = dict(suite.state, prefix=os.path.join(folder, "prefix"), display=display, xvfb=pid)
    if scr:
        helpers = os.path.abspath(helpers)
        state.update(arch="win64", scr=os.path.abspath(scr), probe=os.path.join(helpers, "nelitest.exe"))
    with open(os.path.join(folder, "env.json"), "w") as f:
        json.dump(state, f)
    env = winelib.Env(folder)
    wine_env.make_prefix(env)
    # Wine's RandR code knows outputs, not the monitors set below; its Xinerama code
    # reads them (the server answers Xinerama from its RandR monitors).
    env.reg_add(r"HKCU\Software\Wine\X11 Driver", "UseXRandR", "N")
    subprocess.run(["xsetroot", "-solid", "#ff00ff"], env=env.environ())
    return env


def xrandr(env, *args):
    subprocess.run(["xrandr", *args], env=env.environ(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def set_layout(env, monitors, previous):
    """Replaces the X monitors with these; the first is the primary, tied to the screen's output."""
    for i in range(previous):
        xrandr(env, "--delmonitor", "M%d" % i)
    for i, (x, y, w, h) in enumerate(monitors):
        name = "*M0" if i == 0 else "M%d" % i
        xrandr(env, "--setmonitor", name, "%d/%dx%d/%d+%d+%d" % (w, w // 4, h, h // 4, x, y),
               "screen" if i == 0 else "none")
    # The desktop process read the monitors when it started: a new wineserver reads them again.
    subprocess.run(["wineserver", "-k"], env=env.environ(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env.environ(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.Popen(["wineserver", "-p"], env=env.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True).wait()


def stop(env):
    subprocess.run(["wineserver", "-k"], env=env.environ(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        os.kill(env.state["xvfb"], signal.SIGTERM)
    except ProcessLookupError:
        pass
    shutil.rmtree(env.state_dir, ignore_errors=True)


def root_colour_in(rgb, width, rect):
    x0, y0, w, h = rect
    for y in range(y0, y0 + h):
        row = rgb[(y * width + x0) * 3:(y * width + x0 + w) * 3]
        if ROOT_COLOUR in row and row.find(ROOT_COLOUR) % 3 == 0:
            return True
    return False


def crop(rgb, width, rect):
    x0, y0, w, h = rect
    return b"".join(rgb[(y * width + x0) * 3:(y * width + x0 + w) * 3] for y in range(y0, y0 + h))


def wine_rect(monitor, origin):
    """A monitor's rectangle as Wine reports it ("left top right bottom"), the primary at 0, 0."""
    x, y, w, h = monitor
    return "%d %d %d %d" % (x - origin[0], y - origin[1], x - origin[0] + w, y - origin[1] + h)


def case_cover_and_key(env, name, monitors):
    primary, others = monitors[0], monitors[1:]
    origin = primary[:2]
    corner = others[0]   # the pointer over another monitor, at negative coordinates in the grid
    pointer = (corner[0] + corner[2] // 2, corner[1] + corner[3] // 2)
    winelib.place_pointer(env, pointer[0] - origin[0], pointer[1] - origin[1], origin)
    process, window = winelib.start_saver(env, "/s")
    if not env.check(window is not None, "%s: /s runs" % name):
        wait_exit(process, 1)
        return
    env.check(window["rect"] == wine_rect(primary, origin),
              "%s: the saver window is the primary monitor: %s" % (name, window["rect"]))
    covers = wait_for(lambda: env.probe("all", COVER_CLASS), 5) or {}
    count = int(covers.get("count", "0"))
    env.check(count == len(others), "%s: a cover for each of the %d other monitors: %d" % (name, len(others), count))
    rects = sorted(covers.get("window%d.rect" % i) for i in range(count))
    env.check(rects == sorted(wine_rect(m, origin) for m in others), "%s: each over its monitor: %s" % (name, rects))
    env.check(all(int(covers.get("window%d.exstyle" % i, "0"), 16) & 0x8 for i in range(count)),
              "%s: all topmost" % name)
    time.sleep(1.0)
    width, _, first = env.pixels()
    time.sleep(0.7)
    width, _, second = env.pixels()
    env.screenshot(os.path.join(env.state_dir, "..", "monitors-%d.png" % len(monitors)))
    shown = [m for m in monitors if root_colour_in(second, width, m)]
    env.check(not shown, "%s: no pixel of any monitor shows the desktop: %s" % (name, shown))
    env.check(crop(first, width, primary) != crop(second, width, primary), "%s: the scene animates" % name)
    lit = [m for m in others if winelib.lit_pixels(crop(second, width, m))[0]]
    env.check(not lit, "%s: the other monitors are black: lit on %s" % (name, lit))
    lit, colours = winelib.lit_pixels(crop(second, width, primary))
    env.check(lit > 500 and colours >= 4, "%s: sprites on the primary: %d lit pixels" % (name, lit))
    env.xdotool("key", "space")
    code = wait_exit(process, 10)
    env.check(code == 0, "%s: a key with the pointer over another monitor closes with 0: %s" % (name, code))
    env.check(env.probe("all", COVER_CLASS) is None, "%s: and the covers are gone" % name)


def case_move_over_other(env, name, monitors):
    origin, last = monitors[0][:2], monitors[-1]
    x, y = last[0] + last[2] // 2, last[1] + last[3] // 2
    winelib.place_pointer(env, x - origin[0], y - origin[1], origin)
    process, window = winelib.start_saver(env, "/s")
    if not env.check(window is not None, "%s: /s runs again" % name):
        wait_exit(process, 1)
        return
    time.sleep(1.0)
    env.xdotool("mousemove", x + 2, y + 2)
    time.sleep(1.0)
    env.check(process.poll() is None, "%s: a 4-pixel move over another monitor keeps the saver" % name)
    env.xdotool("mousemove", x + 4, y + 2)
    code = wait_exit(process, 10)
    env.check(code == 0, "%s: a 6-pixel move over another monitor closes it with 0: %s" % (name, code))


def main(state_dir, scr=None, helpers=None):
    missing = winelib.tools_missing() + [t for t in ("xrandr", "xsetroot") if shutil.which(t) is None]
    if scr and not os.access(winelib.WINE64, os.X_OK):
        missing.append(winelib.WINE64)
    if missing:
        winelib.log("skipped: missing " + " ".join(missing))
        return winelib.SKIP
    if scr and not (os.path.isfile(scr) and os.path.isfile(os.path.join(helpers, "nelitest.exe"))):
        winelib.log("skipped: no %s: build the win64 preset first" % scr)
        return winelib.SKIP
    if not scr:
        winelib.skip_without_32_bit(winelib.Env(state_dir))
    env = make_env(state_dir, scr, helpers)
    try:
        previous = 0
        for name, monitors in LAYOUTS:
            set_layout(env, monitors, previous)
            previous = len(monitors)
            answer = env.probe("monitors") or {}
            env.check(answer.get("monitors") == str(len(monitors)),
                      "%s: Wine sees %d monitors: %s" % (name, len(monitors), answer))
            case_cover_and_key(env, name, monitors)
            case_move_over_other(env, name, monitors)
    finally:
        env.run("taskkill", "/f", "/im", "nelisav.scr", timeout=30)
        failed = env.finish()
        stop(env)
    return failed


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
