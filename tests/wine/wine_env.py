"""Sets up and tears down the Wine suite's shared environment.
  wine_env.py setup STATE_DIR SCR HELPERS_DIR   Xvfb, a fresh 32-bit prefix, wineserver kept alive
                                                (no prefix where 32-bit programs cannot run)
  wine_env.py cleanup STATE_DIR                 stops the wineservers and Xvfb"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import winelib

SCREEN = "1024x768x24"
WIN64_STATE = "win64"   # the 64-bit group's state folder inside the suite's


def start_xvfb(screen=SCREEN, first=140):
    """Xvfb on the first free display from :140 up, away from the numbers other suites pick.
    -noreset: the server must not reset (and recentre the pointer) between Wine processes."""
    for number in range(first, first + 60):
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        if winelib.wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number) or xvfb.poll() is not None, 10) \
                and xvfb.poll() is None:
            return xvfb.pid, ":%d" % number
    raise SystemExit("no display for Xvfb")


def make_prefix(env):
    """A fresh prefix set up for the suite, with its wineserver kept alive."""
    shutil.rmtree(env.prefix, ignore_errors=True)
    subprocess.run([env.wine, "wineboot", "-i"], env=env.environ(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=180, check=True)
    # Keep one wineserver for the whole run: each later start then takes a fraction of a second.
    subprocess.Popen(["wineserver", "-p"], env=env.environ(), stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True).wait()
    # Unmanaged windows: no window manager stalls on destruction, and focus does not follow the pointer.
    env.reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "N")
    # The dialog's face name and the Japanese system faces, answered by the IPA Gothic that Debian ships.
    for face in ("ＭＳ Ｐゴシック", "MS PGothic", "MS UI Gothic", "MS Gothic", "ＭＳ ゴシック"):
        env.reg_add(r"HKCU\Software\Wine\Fonts\Replacements", face, "IPAPGothic")
    # No crash debugger: a fault the program leaves to the system then ends it at once instead of
    # holding the suite on a crash box, and the system's judgement is that the program handles it.
    env.reg_add(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Debugger",
                r"C:\windows\no-debugger.exe %ld %ld")
    # The caption buttons' glyphs.
    fonts = os.path.join(env.prefix, "drive_c", "windows", "Fonts")
    if os.path.isfile("/usr/share/wine/fonts/marlett.ttf") and os.path.isdir(fonts):
        shutil.copy("/usr/share/wine/fonts/marlett.ttf", fonts)


def setup(state_dir, scr, helpers):
    state_dir = os.path.abspath(state_dir)   # Wine takes only an absolute prefix path
    if winelib.tools_missing():
        print("skipped: missing " + " ".join(winelib.tools_missing()))
        return winelib.SKIP
    if not os.path.isfile(scr):
        print("no %s: build the win32 preset first" % scr)
        return 1
    cleanup(state_dir)
    os.makedirs(state_dir, exist_ok=True)
    prefix = os.path.join(state_dir, "prefix")
    pid, display = start_xvfb()
    # Asked once here: the 32-bit groups read the answer, the 64-bit ones need only the display.
    runs_32_bit = winelib.kernel_runs_32_bit()
    state = {"prefix": prefix, "display": display, "xvfb": pid, "scr": os.path.abspath(scr),
             "probe": os.path.join(os.path.abspath(helpers), "nelitest.exe"),
             "verifier": os.path.join(os.path.abspath(helpers), "nelipwd.dll"), "runs_32_bit": runs_32_bit}
    with open(os.path.join(state_dir, "env.json"), "w") as f:
        json.dump(state, f)
    if not runs_32_bit:
        print("no 32-bit prefix: %s; display %s ready for the 64-bit groups" % (winelib.NO_32_BIT, display))
        return 0
    env = winelib.Env(state_dir)
    started = time.monotonic()
    make_prefix(env)
    print("prefix %s on %s ready in %.1f s" % (prefix, display, time.monotonic() - started))
    return 0


def cleanup(state_dir):
    path = os.path.join(state_dir, "env.json")
    if not os.path.isfile(path):
        return 0
    with open(path) as f:
        state = json.load(f)
    # The 64-bit group's prefix, if it ran, has a wineserver of its own.
    win64 = os.path.join(state_dir, WIN64_STATE, "env.json")
    if os.path.isfile(win64):
        subprocess.run(["wineserver", "-k"], env=winelib.Env(os.path.dirname(win64)).environ(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.remove(win64)
    if os.path.isdir(state["prefix"]):   # none was made where 32-bit programs cannot run
        subprocess.run(["wineserver", "-k"], env=winelib.Env(state_dir).environ(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    try:
        os.kill(state["xvfb"], signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.remove(path)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "setup":
        sys.exit(setup(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(cleanup(sys.argv[2]))
