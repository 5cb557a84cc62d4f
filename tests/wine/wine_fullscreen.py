"""The full-screen run: window, animation, what closes it and what does not,
and a second start while one runs."""
import os
import time

import winelib
from winelib import wait_exit, wait_for

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")


def gone(env):
    return winelib.find_saver(env) is None


def check_window(env, window):
    env.check(window is not None, "/s opens a window of class %s titled \"Screen Saver\"" % winelib.SAVER_CLASS)
    if window is None:
        return
    width, height = window["screen"].split()
    env.check(window["rect"] == "0 0 %s %s" % (width, height), "covers the screen: %s" % window["rect"])
    style, ex_style = int(window["style"], 16), int(window["exstyle"], 16)
    env.check(style & 0x96000000 == 0x96000000, "popup, visible, clipping styles: %#x" % style)
    env.check(ex_style & 0x8, "topmost: %#x" % ex_style)
    env.check(window["parent"] == "0", "no parent")


def check_animation(env, state_dir, docs=True):
    time.sleep(1.0)
    first = env.pixels()
    time.sleep(0.7)
    second = env.pixels()
    env.screenshot(os.path.join(state_dir, "saver-1.png"))
    lit, colours = winelib.lit_pixels(second[2])
    env.check(lit > 2000 and colours >= 4, "sprites on the black playfield: %d lit pixels, %d colours" % (lit, colours))
    black = second[0] * second[1] - lit
    env.check(black > lit * 4, "the playfield stays mostly black: %d black pixels" % black)
    env.check(first[2] != second[2], "two frames 0.7 s apart differ")
    if docs and os.path.isdir(DOCS) and os.environ.get("NELISAV_UPDATE_DOCS"):
        env.screenshot(os.path.join(DOCS, "windows-saver.png"))


def case_mouse_threshold(env, docs):
    env.check(winelib.place_pointer(env, 500, 400), "pointer placed at 500, 400")
    process, window = winelib.start_saver(env, "/s")
    check_window(env, window)
    check_animation(env, env.state_dir, docs)
    # Moves add up against the start point: 4 pixels in all keep the saver.
    env.xdotool("mousemove", 501, 401)
    time.sleep(0.3)
    env.xdotool("mousemove", 502, 402)
    time.sleep(1.0)
    env.check(process.poll() is None and not gone(env), "a 4-pixel move keeps the saver")
    env.xdotool("mousemove", 503, 402)
    code = wait_exit(process, 10)
    env.check(code == 0, "a 5-pixel move closes it with 0: %s" % code)
    env.check(gone(env), "and the window is gone")


def case_second_start(env):
    process, window = winelib.start_saver(env, "/s")
    if not env.check(window is not None, "first /s runs"):
        wait_exit(process, 1)
        return
    code, _ = env.run(env.state["scr"], "/s", timeout=20)
    env.check(code == 0, "a second /s exits with 0: %s" % code)
    again = winelib.find_saver(env)
    env.check(process.poll() is None and again is not None and again["hwnd"] == window["hwnd"],
              "the first saver keeps running with the same window")
    # Here the first already has the foreground (another window taking it would close it); the 95 family's
    # group checks a second start bringing it back.
    env.check((env.probe("foreground") or {}).get("hwnd") == window["hwnd"], "the first stays the foreground window")
    env.run(env.state["probe"], "post", window["hwnd"], "0x100", "0x20")   # WM_KEYDOWN, space
    env.check(wait_exit(process, 10) == 0, "a key message closes the first with 0")


def case_input_closes(env, what, action):
    winelib.place_pointer(env, 300, 300)
    process, window = winelib.start_saver(env, "/s")
    if not env.check(window is not None, "/s runs before the %s" % what):
        wait_exit(process, 1)
        return
    time.sleep(0.5)
    winelib.focus_x_window_of(env)
    action()
    code = wait_exit(process, 10)
    env.check(code == 0, "a %s closes the saver with 0: %s" % (what, code))


def run_group(env, docs=True):
    """docs: whether this run's picture may stand in the README (the 32-bit build's does)."""
    case_mouse_threshold(env, docs)
    case_second_start(env)
    case_input_closes(env, "key press", lambda: env.xdotool("key", "space"))
    case_input_closes(env, "mouse click", lambda: env.xdotool("click", 1))
    case_input_closes(env, "right click", lambda: env.xdotool("click", 3))


if __name__ == "__main__":
    winelib.main_for(run_group)
