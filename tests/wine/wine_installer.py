"""The Windows installer as a user meets it, on the suite's display, in fresh
prefixes of its own: a 64-bit one (the 64-bit .scr into System32, the 32-bit
one into SysWOW64) and a 32-bit one (the 32-bit .scr into System32). A silent install
puts the files there and sets the registry values, the installed saver runs
/s, and the silent uninstall leaves the prefix's files and the keys it touched
as they were, the former screen saver put back. One run with its pages shown
leaves a screenshot of each page in the shots folder. Where the kernel runs no
32-bit program the 32-bit prefix is skipped, and the 64-bit one gets the same
script built as a 64-bit installer, since the release is a 32-bit program.
  wine_installer.py STATE_DIR SETUP_EXE VERSION SCR32 SCR64 SHOTS_DIR"""
import json
import ntpath
import os
import shutil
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


def run_with_status(env, path, *args):
    """Runs a program in the prefix with its whole 32-bit exit status (a Unix exit status keeps only its low
    byte, and 3010 is more), the command line passed exactly as it stands."""
    line = '"%s"' % path + "".join(" " + a for a in args)
    return winelib.spawn(env, line.encode(), 120000)


def run_copy_with_status(env, source, name, *args):
    """A copy of source run from C:\\ with its exit status; the copy removed afterwards."""
    copy = os.path.join(env.drive_c, name)
    with open(source, "rb") as src, open(copy, "wb") as dst:
        dst.write(src.read())
    code = run_with_status(env, "C:\\" + name, *args)
    os.remove(copy)
    return code


def setup_with_status(env, setup):
    return run_copy_with_status(env, setup, "nelisav-setup.exe", "/S")


def uninstall_with_status(env):
    """The silent uninstall run so that its exit status reaches the caller: from a copy outside the
    installed folder, told where that is (the handover to such a copy that a plain run makes ends at once
    with 0). The folder goes last and unquoted, as the uninstaller reads it."""
    return run_copy_with_status(env, os.path.join(env.drive_c, "Program Files", "nelisav", "uninstall.exe"),
                                "nelisav-uninstall.exe", "/S", "_?=" + ntpath.dirname(UNINSTALLER))


def is_64_bit_program(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[pe + 4:pe + 6], "little") == 0x8664


def held_file(env):
    """Where (relative to the Windows folder) the probe's hold of the installed saver lands: a 32-bit probe
    on 64-bit Windows sees System32 as SysWOW64's copy."""
    if env.arch == "win64" and not is_64_bit_program(env.state["probe"]):
        return os.path.join("syswow64", "nelisav.scr")
    return os.path.join("system32", "nelisav.scr")


def start_user(env, how):
    """What keeps an installed saver in use: (the processes to end afterwards, the previews among them).
    Two previews of System32's saver, each in a parent of its own, close when asked; a program holding the
    file open (held_file) does not."""
    if how == "previews":
        import wine_preview
        processes, previews = [], []
        for _ in range(2):
            host, parent = wine_preview.start_parent(env, 160, 120)
            saver = env.start(INSTALLED_SAVER, "/p", parent)
            wait_for(lambda: wine_preview.preview_child(env, parent), 15)
            processes += [host, saver]
            previews.append(saver)
        return processes, previews
    holder = env.start(env.state["probe"], "hold", INSTALLED_SAVER)
    env.check(holder.stdout.readline().strip() == "held=1", "the probe holds the installed file")
    return [holder], []


def end_user(processes):
    for process in processes:
        if process.poll() is None:
            process.kill()
        process.wait()


def case_in_use(env, tag, setup, version, placed):
    """A reinstall and an uninstall while the installed saver is in use: a preview is closed and the files
    change at once; a file held open by another program is replaced or removed at the next restart
    (wineboot -r applies the pending moves), the silent run ending with 3010, the version recorded only
    once the new file is in place."""
    for how, closes in (("previews", True), ("held", False)):
        rel = os.path.join("system32", "nelisav.scr") if closes else held_file(env)
        path, new = os.path.join(env.windows, rel), placed[rel]
        what = tag + "installed %s %s: " % (rel, "shown in two previews" if closes else "held open")
        code, _ = env.run(setup, "/S", timeout=120)
        env.check(code == 0, what + "the first install ends with 0: %s" % code)
        with open(new, "rb") as f:
            old = f.read() + b"an older build"   # still a program that runs, and told apart
        with open(path, "wb") as f:
            f.write(old)
        env.reg_add(UNINSTALL_KEY, "DisplayVersion", "0.9")
        user, previews = start_user(env, how)
        code = setup_with_status(env, setup)
        recorded = (reg_values(env, UNINSTALL_KEY) or {}).get("DisplayVersion")
        if closes:
            env.check(code == 0, what + "the silent reinstall ends with 0: %s" % code)
            env.check(all(wait_exit(p, 10) is not None for p in previews), what + "every preview was closed")
            env.check(same_bytes(path, new), what + "the new file is in place")
            env.check(recorded == version, what + "version %s recorded: %r" % (version, recorded))
        else:
            env.check(code == 3010, what + "the silent reinstall ends with 3010, restart required: %s" % code)
            env.check(open(path, "rb").read() == old, what + "the old file stays until the restart")
            env.check(recorded == "0.9", what + "the new version is not recorded yet: %r" % recorded)
            end_user(user)
            env.run("wineboot", "-r", timeout=120)
            recorded = (reg_values(env, UNINSTALL_KEY) or {}).get("DisplayVersion")
            env.check(same_bytes(path, new), what + "after the restart the new file is in place")
            env.check(not os.path.exists(path + ".new"), what + "and no copy waits beside it")
            env.check(recorded == version, what + "and version %s is recorded: %r" % (version, recorded))
        end_user(user)

        user, previews = start_user(env, how)
        code = uninstall_with_status(env)
        env.check(code == (0 if closes else 3010), what + "the silent uninstall ends with %d: %s"
                  % (0 if closes else 3010, code))
        env.check(reg_values(env, UNINSTALL_KEY) is None, what + "the uninstall entry is gone")
        env.check(os.path.exists(path) != closes, what + "the file is %s"
                  % ("gone" if closes else "still there until the restart"))
        end_user(user)
        env.run("wineboot", "-r", timeout=120)
        env.check(not os.path.exists(path), what + "after the restart no nelisav.scr is left")
        left = [rel for rel in placed if os.path.exists(os.path.join(env.windows, rel))]
        env.check(not left and reg_values(env, UNINSTALL_KEY) is None, what + "nor any installed file: %s" % left)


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


def case_restart_page(env, setup, shots):
    """The installer with its pages while the installed file is held open: its last page says a restart is
    needed and offers it; choosing to restart later ends it with 0, the new file waiting for the restart."""
    code, _ = env.run(setup, "/S", timeout=120)
    env.check(code == 0, "before the page run, a silent install ends with 0: %s" % code)
    holder, _ = start_user(env, "held")
    process = env.start(setup)
    for page in ("welcome", "licence", "components", "installed"):
        wait_for(lambda: env.xdotool("search", "--onlyvisible", "--name", "Neli Screen Saver").split(), 20)
        time.sleep(1.5)
        shown = env.xdotool("search", "--onlyvisible", "--name", "Neli Screen Saver").split()
        if shown:
            env.xdotool("windowfocus", "--sync", shown[-1])
        env.xdotool("key", "Return")

    def later_button():
        window = env.probe("find", "#32770")
        if not window:
            return None
        _, out = env.run(env.state["probe"], "children", window["hwnd"])
        answer = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        for i in range(int(answer.get("count", "0"))):
            if "later" in answer.get("child%d.title" % i, "").lower():
                return answer["child%d.rect" % i]
        return None
    rect = wait_for(later_button, 20)
    time.sleep(1.0)
    env.screenshot(os.path.join(shots, "installer-restart.png"))
    if env.check(rect is not None, "the last page offers to restart later"):
        left, top, right, bottom = map(int, rect.split())
        env.xdotool("mousemove", left + 8, (top + bottom) // 2)
        env.xdotool("click", 1)
        time.sleep(0.3)
        env.xdotool("key", "Return")
    env.check(wait_exit(process, 30) == 0, "restarting later ends the page run with 0")
    end_user(holder)
    env.run("wineboot", "-r", timeout=120)
    code, gone = uninstall(env)
    env.check(code == 0 and gone, "and after the restart it uninstalls")


def fresh_prefix(state_dir, arch, probe):
    """A prefix of the installer's own beside the suite's, on the suite's display:
    the install, the uninstall and the restart standing for the next system start
    then touch nothing the other groups use."""
    suite = winelib.Env(state_dir)
    folder = os.path.join(suite.state_dir, "installer-" + arch)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "env.json"), "w") as f:
        json.dump({"prefix": os.path.join(folder, "prefix"), "display": suite.display, "arch": arch,
                   "probe": probe, "scr": suite.state["scr"]}, f)
    env = winelib.Env(folder)
    wine_env.make_prefix(env)
    return env


INSTALLER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "package",
                                "installer.sh")


def installer_64(state_dir, version, scr32, scr64):
    """The release's script built as a 64-bit installer, for a machine that runs no 32-bit program (the
    release itself is one); None when it cannot be built here."""
    if shutil.which("makensis") is None:
        winelib.log("no makensis: no 64-bit installer to run")
        return None
    out = os.path.join(os.path.abspath(state_dir), "nelisav-%s-setup-amd64.exe" % version)
    built = subprocess.run([INSTALLER_SCRIPT, version, scr32, scr64, out, "amd64-unicode"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if built.returncode != 0 or not os.path.isfile(out):
        winelib.log("the 64-bit installer was not built: " + built.stderr.strip())
        return None
    return out


def run_in_prefix(state_dir, arch, probe, cases):
    env = fresh_prefix(state_dir, arch, probe)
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
    suite = winelib.Env(state_dir)
    probe = suite.state["probe"]
    failures = []
    if suite.state.get("runs_32_bit", True):
        def cases32(env):
            placed = {os.path.join("system32", "nelisav.scr"): scr32}
            case_install_run_uninstall(env, "32-bit Windows: ", setup, version, placed, every_setting=False)
            case_in_use(env, "32-bit Windows: ", setup, version, placed)
        failures += run_in_prefix(state_dir, "win32", probe, cases32)
    else:
        # The release is a 32-bit program too: the 64-bit prefix gets the same script built as a 64-bit
        # one, and the 64-bit probe.
        winelib.log("skipped, the 32-bit prefix's cases: " + winelib.NO_32_BIT)
        winelib.log("the released installer is a 32-bit program: the 64-bit prefix's cases run its script "
                    "built as a 64-bit installer")
        setup = installer_64(state_dir, version, scr32, scr64)
        probe = os.path.join(os.path.dirname(os.path.abspath(scr64)), "wine-helpers", "nelitest.exe")
        if setup is None or not os.path.isfile(probe):
            winelib.log("skipped, the 64-bit prefix's cases too: no 64-bit installer or probe")
            return winelib.SKIP
    if os.access(winelib.WINE64, os.X_OK):
        def cases64(env):
            case_install_run_uninstall(env, "64-bit Windows: ", setup, version,
                                       {os.path.join("system32", "nelisav.scr"): scr64,
                                        os.path.join("syswow64", "nelisav.scr"): scr32}, every_setting=True)
            case_pages(env, setup, shots)
            case_restart_page(env, setup, shots)
            case_in_use(env, "64-bit Windows: ", setup, version, {os.path.join("system32", "nelisav.scr"): scr64,
                                                                  os.path.join("syswow64", "nelisav.scr"): scr32})
        failures += run_in_prefix(state_dir, "win64", probe, cases64)
    elif not suite.state.get("runs_32_bit", True):
        winelib.log("skipped: no 64-bit Wine, and " + winelib.NO_32_BIT)
        return winelib.SKIP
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
