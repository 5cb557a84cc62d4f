"""The Windows installer as a user meets it, on the suite's display, in fresh
prefixes of its own: a 64-bit one (the 64-bit .scr into System32, the 32-bit
one into SysWOW64) and a 32-bit one (the 32-bit .scr into System32). A silent install
puts the files there and sets the registry values, the installed saver runs
/s, and the silent uninstall leaves the prefix's files and the keys it touched
as they were, the former screen saver put back. One run with its pages shown
leaves a screenshot of each page in the shots folder.
  wine_installer.py STATE_DIR SETUP_EXE VERSION SCR32 SCR64 SHOTS_DIR"""
import json
import os
import subprocess
import sys
import time

import wine_env
import winelib
from winelib import wait_exit, wait_for

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\nelisav"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
INSTALLED_SAVER = r"C:\windows\system32\nelisav.scr"
OTHER_SAVER = r"C:\windows\system32\other.scr"
UNINSTALLER = r"C:\Program Files\nelisav\uninstall.exe"


def reg_values(env, key):
    """The values of a key as {name: text}, or None when the key does not exist."""
    code, out = env.run("reg", "query", key)
    if code != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) > 2 else ""
    return values


def current_saver(env):
    return (reg_values(env, DESKTOP_KEY) or {}).get("SCRNSAVE.EXE")


def set_current_saver(env, path):
    if path is None:
        env.reg_delete(DESKTOP_KEY, "SCRNSAVE.EXE")
    else:
        env.reg_add(DESKTOP_KEY, "SCRNSAVE.EXE", path)


def snapshot(env):
    """Every file of drive_c with its size and time, and every folder outside the
    users' temporary folders (where the uninstaller's emptied copy folder stays,
    as on Windows until the next start)."""
    files, folders = {}, set()
    for root, dirs, names in os.walk(env.drive_c):
        rel = os.path.relpath(root, env.drive_c)
        parts = rel.split(os.sep)
        if not (len(parts) >= 3 and parts[0] == "users" and parts[2] == "Temp"):
            folders.add(rel)
        for n in names:
            st = os.lstat(os.path.join(root, n))
            files[os.path.join(rel, n)] = (st.st_size, st.st_mtime_ns)
    return files, folders


def same_bytes(path, wanted):
    try:
        with open(path, "rb") as a, open(wanted, "rb") as b:
            return a.read() == b.read()
    except OSError:
        return False


def uninstall(env):
    """The silent uninstall, as Add or Remove Programs runs it: the uninstaller
    hands over to a copy of itself in the temporary folder and ends, so the
    end is seen when its files and entry have gone. The copy deletes itself at
    the next start of the system, which wineboot -r stands for."""
    code, _ = env.run(UNINSTALLER, "/S", timeout=60)
    gone = wait_for(lambda: reg_values(env, UNINSTALL_KEY) is None
                    and not os.path.exists(os.path.join(env.drive_c, "Program Files", "nelisav")), 30)
    time.sleep(1.0)   # the copy's last steps after the folder went
    env.run("wineboot", "-r", timeout=120)
    return code, gone


def check_installed(env, tag, placed, version):
    for rel, wanted in placed.items():
        env.check(same_bytes(os.path.join(env.windows, rel), wanted), tag + "installed %s is %s" % (rel, wanted))
    entry = reg_values(env, UNINSTALL_KEY) or {}
    env.check(entry.get("DisplayName") == "Neli Screen Saver", tag + "uninstall entry name: %r" % entry.get("DisplayName"))
    env.check(entry.get("DisplayVersion") == version, tag + "uninstall entry version %r" % entry.get("DisplayVersion"))
    env.check(bool(entry.get("Publisher")), tag + "uninstall entry publisher %r" % entry.get("Publisher"))
    size = int(entry.get("EstimatedSize", "0"), 0)
    total = sum(os.path.getsize(p) for p in placed.values()) // 1024
    env.check(total <= size <= total + 256, tag + "estimated size %d KB for %d KB of files" % (size, total))
    env.check(entry.get("UninstallString", "").strip('"') == UNINSTALLER
              and os.path.isfile(os.path.join(env.drive_c, "Program Files", "nelisav", "uninstall.exe")),
              tag + "uninstaller registered: %r" % entry.get("UninstallString"))
    env.check(entry.get("QuietUninstallString") == '"%s" /S' % UNINSTALLER, tag + "quiet uninstall string")


def case_install_run_uninstall(env, tag, setup, version, placed, every_setting):
    """Each former screen saver setting, and one changed by the user after the
    install (which the uninstall then leaves alone); the first case alone
    without every_setting."""
    cases = [
        # (setting before, what the user sets after the install or None, setting after the uninstall)
        (None, None, None),
        (OTHER_SAVER, None, OTHER_SAVER),
        (OTHER_SAVER, r"C:\windows\system32\third.scr", r"C:\windows\system32\third.scr"),
    ]
    for n, (before, changed, after) in enumerate(cases if every_setting else cases[:1]):
        what = tag + "former saver %s, changed to %s: " % (before, changed)
        set_current_saver(env, before)
        files, folders = snapshot(env)
        code, _ = env.run(setup, "/S", timeout=120)
        env.check(code == 0, what + "silent install ends with 0: %s" % code)
        check_installed(env, what, placed, version)
        env.check(current_saver(env) == INSTALLED_SAVER, what + "made the current saver: %r" % current_saver(env))
        if n == 0:
            case_installed_saver_runs(env, what)
        if changed:
            set_current_saver(env, changed)
        code, gone = uninstall(env)
        env.check(code == 0 and gone, what + "silent uninstall ends with 0 and takes its entry: %s" % code)
        env.check(current_saver(env) == after, what + "screen saver setting afterwards %r" % current_saver(env))
        after_files, after_folders = snapshot(env)
        added = sorted(set(after_files) - set(files))
        removed = sorted(set(files) - set(after_files))
        changed_files = sorted(f for f in set(files) & set(after_files) if files[f] != after_files[f])
        env.check(not added and not removed and not changed_files,
                  what + "files as before: added %s, removed %s, changed %s" % (added, removed, changed_files))
        env.check(folders == after_folders, what + "folders as before: %s" % sorted(folders ^ after_folders))


def case_installed_saver_runs(env, tag):
    winelib.place_pointer(env, 300, 300)
    process = env.start(INSTALLED_SAVER, "/s")
    window = wait_for(lambda: winelib.find_saver(env) or (process.poll() is not None and "exited"), 15)
    env.check(isinstance(window, dict), tag + "the installed saver runs /s: %s" % window)
    if isinstance(window, dict):
        _, _, rgb = env.pixels()
        lit, colours = winelib.lit_pixels(rgb)
        env.check(lit > 0 and colours > 1, tag + "it draws: %d lit pixels, %d colours" % (lit, colours))
        winelib.focus_x_window_of(env)
        env.xdotool("key", "space")
    env.check(wait_exit(process, 10) == 0, tag + "a key closes it with 0")


def case_pages(env, setup, shots):
    """The installer with its pages: Enter takes each page's default button
    (Next, I Agree, Install, Next, Finish); each page is photographed on the way."""
    os.makedirs(shots, exist_ok=True)
    process = env.start(setup)
    pages = ["welcome", "licence", "components", "installed", "finish"]
    for n, page in enumerate(pages):
        shown = wait_for(lambda: env.xdotool("search", "--onlyvisible", "--name", "Neli Screen Saver").split(), 20)
        time.sleep(1.5)   # the page drawn, the progress finished
        env.screenshot(os.path.join(shots, "installer-%d-%s.png" % (n + 1, page)))
        if shown:
            env.xdotool("windowfocus", "--sync", shown[-1])
        env.xdotool("key", "Return")
    env.check(wait_exit(process, 30) == 0, "the installer run page by page ends with 0")
    env.check(current_saver(env) == INSTALLED_SAVER, "page by page, the default choices make it the current saver")
    code, gone = uninstall(env)
    env.check(code == 0 and gone, "and it uninstalls")


def fresh_prefix(state_dir, arch):
    """A prefix of the installer's own beside the suite's, on the suite's display:
    the install, the uninstall and the restart standing for the next system start
    then touch nothing the other groups use."""
    suite = winelib.Env(state_dir)
    folder = os.path.join(suite.state_dir, "installer-" + arch)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "env.json"), "w") as f:
        json.dump({"prefix": os.path.join(folder, "prefix"), "display": suite.display, "arch": arch,
                   "probe": suite.state["probe"], "scr": suite.state["scr"]}, f)
    env = winelib.Env(folder)
    wine_env.make_prefix(env)
    return env


def run_in_prefix(state_dir, arch, cases):
    env = fresh_prefix(state_dir, arch)
    try:
        cases(env)
    finally:
        env.run("taskkill", "/f", "/im", "nelisav.scr", timeout=30)
        subprocess.run(["wineserver", "-k"], env=env.environ(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    return env.failures


def main(state_dir, setup, version, scr32, scr64, shots):
    missing = winelib.tools_missing()
    if missing:
        winelib.log("skipped: missing " + " ".join(missing))
        return winelib.SKIP
    if not os.path.isfile(setup):
        winelib.log("skipped: no %s: run tools/package.sh first" % setup)
        return winelib.SKIP
    setup = os.path.abspath(setup)
    failures = run_in_prefix(state_dir, "win32", lambda env: case_install_run_uninstall(
        env, "32-bit Windows: ", setup, version, {os.path.join("system32", "nelisav.scr"): scr32},
        every_setting=False))
    if os.access(winelib.WINE64, os.X_OK):
        def cases64(env):
            case_install_run_uninstall(env, "64-bit Windows: ", setup, version,
                                       {os.path.join("system32", "nelisav.scr"): scr64,
                                        os.path.join("syswow64", "nelisav.scr"): scr32}, every_setting=True)
            case_pages(env, setup, shots)
        failures += run_in_prefix(state_dir, "win64", cases64)
    else:
        winelib.log("no 64-bit Wine: the 64-bit prefix's checks are skipped")
    if failures:
        winelib.log("%d check(s) failed:" % len(failures))
        for f in failures:
            winelib.log("  " + f)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
