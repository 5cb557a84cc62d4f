"""The preview run inside a parent window made by the probe: its size and
styles, that input leaves it alone, that help requests go to the parent, that
it ends with its parent, and what it presents in parents of other sizes: every
actor the scene drew shows as a patch of its colours where it stands."""
import json
import os
import subprocess
import sys
import time

import winelib
import wine_env
from wine_config import read_ini, write_ini
from winelib import wait_exit, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
from model import FRAME_TABLE  # noqa: E402  (the reference model's own frame table)

TRACE = os.environ.get("NELISAV_TRACE", "")     # the native build's trace tool...
RENDER = os.environ.get("NELISAV_RENDER", "")   # ...and renderer
PLAYFIELD = tuple(int(v) for v in wine_env.SCREEN.split("x")[:2])   # the suite's screen
MONSTERS = 6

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


def drawn_actors(picture):
    """The actors the scene drew in the present a dump shows, each as (behaviour, its rectangle scaled
    into the window), for those wholly on the playfield: the scene replayed by the trace tool from the
    seed and the present's number the dump carries. Tick k makes present k - 1."""
    width, height = picture[:2]
    seed, number = picture[4]
    out = subprocess.run([TRACE, "--seed", str(seed), "--monsters", str(MONSTERS), "--screen", "%dx%d" % PLAYFIELD,
                          "--view", "%dx%d" % (width, height), "--ticks", str(number + 1)],
                         stdout=subprocess.PIPE, text=True, check=True).stdout.splitlines()
    state = json.loads(out[number + 1])
    actors = {a["i"]: a for layer in state["layers"] for a in layer}
    pw, ph = PLAYFIELD
    for i in state["drawList"]:
        a = actors[i]
        fw, fh = FRAME_TABLE[a["frame"]][2:]
        left, top = a["drawnX"], a["drawnY"]
        right, bottom = left + a["scale"] * fw // 100, top + a["scale"] * fh // 100
        if left >= 0 and top >= 0 and right <= pw and bottom <= ph:
            yield a["b"], (left * width // pw, top * height // ph, -(-right * width // pw), -(-bottom * height // ph))


def reference_view(picture, folder):
    """The same present as the Linux preview shows it, (width, height, RGB bytes): the headless
    renderer's picture of that tick, whose shrink averages the pixels as HALFTONE does."""
    width, height = picture[:2]
    seed, number = picture[4]
    tick = number + 1
    subprocess.run([RENDER, "--seed", str(seed), "--monsters", str(MONSTERS), "--screen", "%dx%d" % PLAYFIELD,
                    "--view", "%dx%d" % (width, height), "--ticks", str(tick), "--start", str(tick),
                    "--frames", folder, "--quiet"], check=True)
    png = os.path.join(folder, "frame_%06d.png" % tick)
    rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
    os.remove(png)
    return width, height, rgb


def patch(picture, rect):
    """(non-black pixels, sum of all colour values) of a picture in a rectangle grown by one pixel."""
    width, height, rgb = picture[:3]
    left, top, right, bottom = rect
    lit = light = 0
    for y in range(max(0, top - 1), min(height, bottom + 1)):
        for x in range(max(0, left - 1), min(width, right + 1)):
            pixel = rgb[3 * (y * width + x):3 * (y * width + x) + 3]
            lit += pixel != b"\0\0\0"
            light += sum(pixel)
    return lit, light


def check_patches(env, picture, what, share=0.7):
    """Every drawn actor is a visible patch that keeps its colours: at least 4 lit pixels, and at least
    70% of the light the averaged reference has there (HALFTONE under Wine keeps 85% and more; the
    default mode, which ANDs the pixels that meet, keeps under 20% at 152x112 and 45 to 75% at 400x300).
    COLORONCOLOR keeps whole rows and columns and drops the others, so what a small sprite keeps depends
    on where its rows fall (65% seen): the 95 family's check asks for a smaller share. False when no
    actor is wholly on the playfield, and nothing was looked at."""
    faint = []
    actors = list(drawn_actors(picture))
    if not actors:   # all of them still walking in over the edges: nothing to look at here
        return False
    reference = reference_view(picture, env.state_dir)
    for behaviour, rect in actors:
        (lit, light), (_, want) = patch(picture, rect), patch(reference, rect)
        if lit < 4 or light < share * want:
            faint.append("%s at %s: %d lit, %d%% of the light" % (behaviour, rect, lit, 100 * light // max(want, 1)))
    env.check(not faint, "%s, present %d: %d actors, each a visible patch%s"
              % (what, picture[4][1], len(actors), "; faint: " + ", ".join(faint) if faint else ""))
    return True


def case_pixels(env, scr, width, height, share):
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
        # The seed is the saver's clock: some presents have every actor part-way in over an edge.
        looked_at = 0
        for picture in seen:
            if looked_at < 4 and check_patches(env, picture, "%dx%d" % (width, height), share):
                looked_at += 1
        env.check(looked_at > 0, "%dx%d: presents with actors wholly on the playfield looked at: %d of %d"
                  % (width, height, looked_at, len(seen)))
        env.check(lit_one is not None, "%dx%d: sprites in the presented picture: %d lit pixels, %d colours"
                  % ((width, height) + (lit_one or (0, 0))))
        env.check(all(p[:2] == (width, height) and winelib.lit_pixels(p[2])[0] * 4 < width * height for p in seen),
                  "%dx%d: every present of that size, on a mostly black playfield" % (width, height))
        env.check(len(seen) >= 2, "%dx%d: later presents differ from the first" % (width, height))
    env.run(env.state["probe"], "post", parent, WM_CLOSE)
    code = wait_exit(saver, 15)
    env.check(code == 0, "%dx%d: the preview ends with its parent, with 0: %s" % (width, height, code))
    wait_exit(host, 10)


def case_previews(env, scr, sizes, share=0.7):
    """What previews of these sizes present, with the scene's full count of monsters."""
    if not env.check(os.access(TRACE, os.X_OK) and os.access(RENDER, os.X_OK),
                     "the trace tool and renderer to replay the scene with: %r, %r" % (TRACE, RENDER)):
        return
    stored = read_ini(env)
    write_ini(env, "[ScSave Section]\nCharCnt=%d\n" % MONSTERS)
    try:
        for width, height in sizes:
            case_pixels(env, scr, width, height, share)
    finally:
        write_ini(env, stored)


def run_group(env):
    scr = winelib.install_scr(env)
    case_previews(env, scr, ((152, 112), (400, 300)))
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
