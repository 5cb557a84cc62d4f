"""The preview run inside a parent window made by the probe: its size and
styles, that input leaves it alone, that help requests go to the parent, and
that it ends with its parent."""
import os
import time

import winelib
from winelib import wait_exit, wait_for

WM_CLOSE, WM_CONTEXTMENU, WM_KEYDOWN, WM_LBUTTONDOWN = 0x10, 0x7B, 0x100, 0x201


def preview_child(env, parent):
    answer = env.probe("children", parent)
    if not answer:
        return None
    for i in range(int(answer["count"])):
        p = "child%d." % i
        if answer[p + "class"] == winelib.SAVER_CLASS:
            return {k[len(p):]: v for k, v in answer.items() if k.startswith(p)}
    return None


def run_group(env):
    scr = winelib.install_scr(env)
    host = env.start(env.state["probe"], "parent", "320", "240")
    parent = host.stdout.readline().strip().partition("=")[2]
    if not env.check(parent.isdigit(), "the probe hosts a parent window: %r" % parent):
        wait_exit(host, 1)
        return
    saver = env.start(scr, "/p", parent)
    child = wait_for(lambda: preview_child(env, parent), 15)
    env.check(child is not None, "/p %s makes a %s child of the parent" % (parent, winelib.SAVER_CLASS))
    if child:
        env.check(child["client"] == "320 240", "child of the parent's client size: %s" % child["client"])
        style = int(child["style"], 16)
        env.check(style & 0x52000000 == 0x52000000 and not style & 0x80000000,
                  "child, visible, clip-children styles: %#x" % style)
        env.check(child["title"] == "Preview", "titled \"Preview\": %r" % child["title"])
        env.check(child["parent"] == parent, "its parent is the given window")

        # Whether another process's child reaches the X screen is up to Wine; look when it does.
        time.sleep(1.5)
        left, top, _, _ = map(int, child["rect"].split())
        env.screenshot(os.path.join(env.state_dir, "preview.png"), (left, top, 320, 240))
        lit, colours = winelib.lit_pixels(env.pixels((left, top, 320, 240))[2])
        print("note  preview area on screen: %d lit pixels, %d colours (Wine shows no other process's child drawing: not checked)" % (lit, colours))

        # Input reaches the preview, and it stays.
        hwnd = child["hwnd"]
        winelib.place_pointer(env, left + 100, top + 100)
        env.xdotool("mousemove", left + 180, top + 160)
        env.xdotool("click", 1)
        for message in (WM_KEYDOWN, WM_LBUTTONDOWN, 0x204):   # and WM_RBUTTONDOWN
            env.run(env.state["probe"], "post", hwnd, message, 0x20)
        env.run(env.state["probe"], "post", hwnd, WM_CONTEXTMENU, hwnd, 0x00640032)
        time.sleep(1.5)
        env.check(saver.poll() is None and preview_child(env, parent) is not None,
                  "moves, clicks and keys leave the preview running")

    env.run(env.state["probe"], "post", parent, WM_CLOSE)
    code = wait_exit(saver, 15)
    env.check(code == 0, "destroying the parent ends the preview with 0: %s" % code)
    wait_exit(host, 10)
    out = host.stdout.read()
    env.check("parent.got=%d %s" % (WM_CONTEXTMENU, parent) in out,
              "a context-menu request goes to the parent with its own handle: %r" % out.strip())


if __name__ == "__main__":
    winelib.main_for(run_group)
