"""Two monitors side by side: a 1280x1024 primary and a 1024x768 one to its
right, on an Xvfb screen of 2304x1024 split with xrandr --setmonitor, which
Wine's X11 driver sees through Xinerama. /s draws the scene on the primary
and covers the second monitor in black; input over the second closes it.
Its own display and prefix: the suite's screen is one monitor.
  wine_monitors.py STATE_DIR"""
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

SCREEN = "2304x1024x24"
PRIMARY = (0, 0, 1280, 1024)
SECOND = (1280, 0, 1024, 768)
ROOT_COLOUR = b"\xff\x00\xff"
COVER_CLASS = "NelisavMonitorCover"


def make_env(state_dir):
    suite = winelib.Env(state_dir)
    folder = os.path.join(suite.state_dir, "monitors")
    os.makedirs(folder, exist_ok=True)
    pid, display = wine_env.start_xvfb(SCREEN, 200)
    state = dict(suite.state, prefix=os.path.join(folder, "prefix"), display=display, xvfb=pid)
    with open(os.path.join(folder, "env.json"), "w") as f:
        json.dump(state, f)
    env = winelib.Env(folder)
    for name, geometry, output in (("LEFT", "1280/338x1024/270+0+0", "screen"),
                                   ("RIGHT", "1024/270x768/203+1280+0", "none")):
        subprocess.run(["xrandr", "--setmonitor", name, geometry, output], env=env.environ(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wine_env.make_prefix(env)
    # Wine's RandR code knows outputs, not the monitors set above; its Xinerama code
    # reads them (the server answers Xinerama from its RandR monitors).
    env.reg_add(r"HKCU\Software\Wine\X11 Driver", "UseXRandR", "N")
    # The desktop process read the monitors when the prefix was made: a new wineserver reads them again.
    subprocess.run(["wineserver", "-k"], env=env.environ(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env.environ(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.Popen(["wineserver", "-p"], env=env.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True).wait()
    subprocess.run(["xsetroot", "-solid", "#ff00ff"], env=env.environ())
    return env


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


def case_cover_and_key(env):
    winelib.place_pointer(env, 1700, 400)   # over the second monitor
    process, window = winelib.start_saver(env, "/s")
    if not env.check(window is not None, "/s runs on two monitors"):
        wait_exit(process, 1)
        return
    env.check(window["rect"] == "0 0 1280 1024", "the saver window is the primary monitor: %s" % window["rect"])
    covers = wait_for(lambda: env.probe("all", COVER_CLASS), 5) or {}
    env.check(covers.get("count") == "1", "one cover: %s" % covers.get("count"))
    env.check(covers.get("window0.rect") == "1280 0 2304 768", "over the second monitor: %s" % covers.get("window0.rect"))
    env.check(int(covers.get("window0.exstyle", "0"), 16) & 0x8, "topmost")
    time.sleep(1.0)
    width, _, first = env.pixels()
    time.sleep(0.7)
    width, _, second = env.pixels()
    env.screenshot(os.path.join(env.state_dir, "..", "monitors.png"))
    env.check(not root_colour_in(second, width, PRIMARY), "no pixel of the primary monitor shows the desktop")
    env.check(not root_colour_in(second, width, SECOND), "no pixel of the second monitor shows the desktop")
    env.check(crop(first, width, PRIMARY) != crop(second, width, PRIMARY), "the scene animates on the primary")
    lit, _ = winelib.lit_pixels(crop(second, width, SECOND))
    env.check(lit == 0, "the second monitor is black: %d lit pixels" % lit)
    lit, colours = winelib.lit_pixels(crop(second, width, PRIMARY))
    env.check(lit > 1000 and colours >= 4, "sprites on the primary: %d lit pixels" % lit)
    env.xdotool("key", "space")
    code = wait_exit(process, 10)
    env.check(code == 0, "a key with the pointer over the second monitor closes with 0: %s" % code)
    env.check(env.probe("all", COVER_CLASS) is None, "and the cover is gone")


def case_move_over_second(env):
    winelib.place_pointer(env, 1700, 400)
    process, window = winelib.start_saver(env, "/s")
    if not env.check(window is not None, "/s runs again"):
        wait_exit(process, 1)
        return
    time.sleep(1.0)
    env.xdotool("mousemove", 1702, 402)
    time.sleep(1.0)
    env.check(process.poll() is None, "a 4-pixel move over the second monitor keeps the saver")
    env.xdotool("mousemove", 1704, 402)
    code = wait_exit(process, 10)
    env.check(code == 0, "a 6-pixel move over the second monitor closes it with 0: %s" % code)


def main(state_dir):
    missing = winelib.tools_missing() + [t for t in ("xrandr", "xsetroot") if shutil.which(t) is None]
    if missing:
        winelib.log("skipped: missing " + " ".join(missing))
        return winelib.SKIP
    env = make_env(state_dir)
    try:
        answer = env.probe("monitors") or {}
        env.check(answer.get("monitors") == "2" and answer.get("virtual") == "0 0 2304 1024",
                  "Wine sees two monitors: %s" % answer)
        case_cover_and_key(env)
        case_move_over_second(env)
    finally:
        env.run("taskkill", "/f", "/im", "nelisav.scr", timeout=30)
        failed = env.finish()
        stop(env)
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
