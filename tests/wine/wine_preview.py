"""The preview run inside a parent window made by the probe: its size and
styles, that input leaves it alone, that help requests go to the parent, that
it ends with its parent, and what it presents in parents of other sizes."""
import os
import subprocess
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


def start_parent(env, width, height):
    """The probe's parent window: (process, its handle as text, or None)."""
    host = env.start(env.state["probe"], "parent", width, height)
    parent = host.stdout.readline().strip().partition("=")[2]
    return host, parent if parent.isdigit() else None


def case_pixels(env, scr, width, height):
    """What the preview presents into a parent of this client size. Wine keeps a child's drawing in another
    process's window off the X screen, so the saver itself writes what it presented to a file."""
    name = "preview-%dx%d.bmp" % (width, height)
    folder = os.path.join(env.drive_c, "nelitest")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    host, parent = start_parent(env, width, height)
    if not env.check(parent is not None, "the probe hosts a %dx%d parent" % (width, height)):
        wait_exit(host, 1)
        return
    saver = env.start(scr, "/p", parent, NELISAV_TEST_DUMP="C:\\nelitest\\" + name)
    first = wait_for(lambda: winelib.read_bmp(path), 15)
    if env.check(first is not None, "%dx%d: the preview writes what it presented" % (width, height)):
        env.check(first[:2] == (width, height), "%dx%d: the preview's client area is the parent's: %dx%d"
                  % (width, height, first[0], first[1]))
        env.check(first[3] == (width, height), "%dx%d: the playfield is stretched onto all of it: %dx%d"
                  % ((width, height) + first[3]))
        # Watch the presents for a while: the scene animates, and its sprites show on black.
        seen, lit_one = [first], None
        end = time.monotonic() + 10
        while time.monotonic() < end and (len(seen) < 2 or lit_one is None):
            picture = winelib.read_bmp(path)
            if picture and picture != seen[-1]:
                seen.append(picture)
            lit, colours = winelib.lit_pixels(seen[-1][2])
            if lit > 0 and colours >= 2 and lit_one is None:
                lit_one = (lit, colours)
                subprocess.run(["convert", path, os.path.join(env.state_dir, name.replace(".bmp", ".png"))])
            time.sleep(0.2)
        env.check(lit_one is not None, "%dx%d: sprites in the presented picture: %d lit pixels, %d colours"
                  % ((width, height) + (lit_one or (0, 0))))
        env.check(all(p[:2] == (width, height) and winelib.lit_pixels(p[2])[0] * 4 < width * height for p in seen),
                  "%dx%d: every present of that size, on a mostly black playfield" % (width, height))
        env.check(len(seen) >= 2, "%dx%d: later presents differ from the first" % (width, height))
    env.run(env.state["probe"], "post", parent, WM_CLOSE)
    code = wait_exit(saver, 15)
    env.check(code == 0, "%dx%d: the preview ends with its parent, with 0: %s" % (width, height, code))
    wait_exit(host, 10)


def run_group(env):
    scr = winelib.install_scr(env)
    for width, height in ((152, 112), (400, 300)):
        case_pixels(env, scr, width, height)
    host, parent = start_parent(env, 320, 240)
    if not env.check(parent is not None, "the probe hosts a parent window"):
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
        print("note  preview area on screen: %d lit pixels, %d colours (Wine shows no other process's child"
              " drawing; the pixels are checked through the saver's own dump below)" % (lit, colours))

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

    # The parent's process killed outright: no WM_DESTROY reaches the child, and still the preview ends.
    host, parent = start_parent(env, 320, 240)
    if env.check(parent is not None, "the probe hosts a parent window to kill"):
        saver = env.start(scr, "/p", parent)
        child = wait_for(lambda: preview_child(env, parent), 15)
        env.check(child is not None, "a preview runs in the parent to kill")
        host.kill()
        code = wait_exit(saver, 15)
        env.check(code == 0, "killing the parent's process ends the preview with 0: %s" % code)
    wait_exit(host, 10)

    # The desktop's handle names no parent a preview could live in.
    desktop = env.probe("desktop")["desktop"]
    code = winelib.spawn(env, scr.encode() + b" /p " + desktop.encode())
    env.check(code == 0xFFFFFFFF, "/p with the desktop's handle %s is refused with -1: %s" % (desktop, code))


if __name__ == "__main__":
    winelib.main_for(run_group)
