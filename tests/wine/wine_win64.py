"""The 64-bit .scr in a 64-bit prefix on the suite's display: the argument table
with the fault guard, a short full-screen run (its window, the animation, a
key that closes it) and the pixels of a preview.
  wine_win64.py STATE_DIR SCR64 HELPERS64_DIR"""
import json
import os
import sys

import wine_args
import wine_env
import wine_fullscreen
import wine_preview
import winelib
from winelib import wait_exit


def make_env(state_dir, scr, helpers):
    """The 64-bit prefix beside the suite's 32-bit one, sharing its Xvfb."""
    suite = winelib.Env(state_dir)
    folder = os.path.join(suite.state_dir, wine_env.WIN64_STATE)
    os.makedirs(folder, exist_ok=True)
    helpers = os.path.abspath(helpers)
    state = {"prefix": os.path.join(folder, "prefix"), "display": suite.display, "arch": "win64",
             "scr": os.path.abspath(scr), "probe": os.path.join(helpers, "nelitest.exe"),
             "verifier": os.path.join(helpers, "nelipwd.dll")}
    with open(os.path.join(folder, "env.json"), "w") as f:
        json.dump(state, f)
    env = winelib.Env(folder)
    wine_env.make_prefix(env)
    return env


def case_full_screen(env):
    winelib.place_pointer(env, 300, 300)
    process, window = winelib.start_saver(env, "/s")
    wine_fullscreen.check_window(env, window)
    if window is not None:
        wine_fullscreen.check_animation(env, env.state_dir, docs=False)
        winelib.focus_x_window_of(env)
        env.xdotool("key", "space")
    code = wait_exit(process, 10)
    env.check(code == 0, "a key press closes the 64-bit saver with 0: %s" % code)


def main(state_dir, scr, helpers):
    missing = winelib.tools_missing() + ([] if os.access(winelib.WINE64, os.X_OK) else [winelib.WINE64])
    if missing:
        winelib.log("skipped: missing " + " ".join(missing))
        return winelib.SKIP
    if not os.path.isfile(scr) or not os.path.isfile(os.path.join(helpers, "nelitest.exe")):
        winelib.log("skipped: no %s: build the win64 preset first" % scr)
        return winelib.SKIP
    env = make_env(state_dir, scr, helpers)
    try:
        answer = env.probe("dirs")
        env.check(answer is not None and os.path.isdir(os.path.join(env.windows, "syswow64")),
                  "a 64-bit prefix runs the 64-bit probe: %s" % answer)
        wine_args.run_group(env)
        case_full_screen(env)
        wine_preview.case_previews(env, winelib.install_scr(env), ((400, 300),))
    finally:
        env.run("taskkill", "/f", "/im", "nelisav.scr", timeout=30)
    return env.finish()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
