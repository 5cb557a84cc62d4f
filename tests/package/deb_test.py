#!/usr/bin/env python3
"""The Debian package as a user meets it, on this machine (as root, since it
installs): apt installs it, nelisav -window runs from /usr/bin, the real
XScreenSaver daemon (as a test user made for the run, since it refuses to run
hacks as root) finds nelisav by its bare name in /usr/libexec/xscreensaver and
draws, mate-screensaver (as that user, on a session bus of its own) runs it
from its desktop entry, full screen and in its settings' preview, and purging
the package takes every file it brought. Whatever fails,
the package, the user, the daemon and Xvfb are taken away again.

usage: deb_test.py DEB VERSION SHOTS_DIR"""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from winelib import wait_for  # noqa: E402

SKIP = 77
TEST_USER = "nelisav-ci"
PACKAGE = "nelisav"
SCREEN = "1024x768x24"
WANTED_FILES = ["/usr/bin/nelisav", "/usr/libexec/xscreensaver/nelisav", "/usr/share/xscreensaver/config/nelisav.xml",
                "/usr/share/man/man6/nelisav.6.gz", "/usr/share/man/ja/man6/nelisav.6.gz",
                "/usr/share/doc/nelisav/copyright", "/usr/share/doc/nelisav/changelog.gz",
                "/usr/share/locale/ja/LC_MESSAGES/nelisav.mo", "/usr/share/applications/screensavers/nelisav.desktop",
                "/usr/lib/x86_64-linux-gnu/nelisav/nelisav-dialog.so", "/usr/lib/x86_64-linux-gnu/nelisav/nelisav-dbus.so"]

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(*argv, timeout=120, **kw):
    return subprocess.run(list(argv), capture_output=True, text=True, timeout=timeout, **kw)


def installed():
    r = run("dpkg-query", "-W", "-f=${Status}", PACKAGE)
    return r.returncode == 0 and "install ok installed" in r.stdout


def start_xvfb():
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN, "-nolisten", "tcp",
                               "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


def shot(display, path, window="root"):
    subprocess.run(["import", "-window", window, path], env=dict(os.environ, DISPLAY=display), check=True,
                   timeout=30)
    return path


def mean_of(path):
    return float(run("convert", path, "-format", "%[fx:mean]", "info:").stdout or 0)


def lit_and_moving(display, shots, name, window="root"):
    """The picture is lit (waited for: a window can be seen before its first
    frame is drawn) and has changed a second later."""
    a = os.path.join(shots, name + "-1.png")
    wait_for(lambda: mean_of(shot(display, a, window)) > 0, 10)
    time.sleep(1.0)
    b = shot(display, os.path.join(shots, name + "-2.png"), window)
    mean = mean_of(a)
    diff = run("compare", "-metric", "AE", a, b, "null:").stderr.split()
    return mean > 0 and diff and float(diff[0]) > 0, "%s: mean %.4f, %s pixels changed" % (a, mean, diff[:1])


def case_package_fields(deb, version):
    fields = {k: run("dpkg-deb", "-f", deb, k).stdout.strip() for k in ("Package", "Version", "Depends", "Suggests")}
    check(fields["Package"] == PACKAGE and fields["Version"] == version, "package %s version %s" %
          (fields["Package"], fields["Version"]))
    depends = fields["Depends"]
    check(all(lib in depends for lib in ("libc6", "libgtk-3-0", "libx11-6", "libxext6", "libsystemd0")),
          "Depends computed from the libraries of the program and its dialog and D-Bus modules: %s" % depends)
    check(fields["Suggests"] == "xscreensaver", "Suggests: %s" % fields["Suggests"])


def case_installed_files(version):
    listed = set(run("dpkg", "-L", PACKAGE).stdout.split())
    check(all(f in listed and os.path.exists(f) for f in WANTED_FILES),
          "installed: %s" % [f for f in WANTED_FILES if f not in listed or not os.path.exists(f)])
    link = "/usr/libexec/xscreensaver/nelisav"
    check(os.path.islink(link) and not os.path.isabs(os.readlink(link))
          and os.path.realpath(link) == "/usr/bin/nelisav", "%s is a relative link to /usr/bin/nelisav" % link)
    with open("/usr/share/doc/nelisav/copyright", encoding="utf-8") as f:
        copyright_text = f.read()
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
          and "Files: *\nCopyright: 2026 The nelisav developers\nLicense: Expat\n" in copyright_text,
          "the copyright file gives the whole source the MIT (Expat) licence, machine-readably")
    out = run("/usr/bin/nelisav", "--version").stdout.strip()
    check(out == "nelisav " + version, "nelisav --version says %r" % out)
    # The installed program finds its installed catalogue.
    for lang, wanted in (("ja_JP.UTF-8", "X ディスプレイを開けません"), ("C.UTF-8", "cannot open the X display")):
        env = dict(os.environ, LANG=lang, DISPLAY=":65000")
        for key in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            env.pop(key, None)
        err = run("/usr/bin/nelisav", "/s", env=env).stderr
        check(wanted in err, "under %s the installed program says %r" % (lang, err.strip()))
    for lang, page in (("C", "/usr/share/man/man6/nelisav.6.gz"), ("ja_JP.UTF-8", "/usr/share/man/ja/man6/nelisav.6.gz")):
        where = run("man", "-w", "nelisav", env=dict(os.environ, LANG=lang, LC_ALL=lang)).stdout.strip()
        check(where == page, "man under %s finds %s" % (lang, where))
    return listed


def case_trial_window(display, shots):
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=tempfile.mkdtemp(prefix="nelisav-deb-"))
    p = subprocess.Popen(["nelisav", "-window"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        found = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^nelisav$",
                                     env=env).stdout.split(), 30)
        check(bool(found), "nelisav -window from /usr/bin shows its window")
        if found:
            ok, what = lit_and_moving(display, shots, "deb-window")
            check(ok, "it draws and moves: " + what)
            run("xdotool", "key", "--window", found[0], "Escape", env=env)
        try:
            code = p.wait(10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "Escape ends it with 0: %s" % code)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait(5)
        shutil.rmtree(env["XDG_CONFIG_HOME"], ignore_errors=True)


def make_user(base):
    """The test user, made for the run unless it exists; returns (home, made)."""
    try:
        return pwd.getpwnam(TEST_USER).pw_dir, False
    except KeyError:
        pass
    home = os.path.join(base, "home")
    r = run("useradd", "--system", "--create-home", "--home-dir", home, "--shell", "/bin/sh", TEST_USER)
    if r.returncode != 0:
        raise RuntimeError("useradd failed: " + r.stderr)
    return home, True


def as_user(home, display, *argv, env=()):
    # PATH names no folder with nelisav in it: the daemon must find it in its own hack folder.
    return ["runuser", "-u", TEST_USER, "--", "env", "-i", "HOME=" + home, "USER=" + TEST_USER,
            "PATH=/nonexistent", "DISPLAY=" + display, *env, *argv]


def user_processes(name):
    r = run("pgrep", "-u", TEST_USER, "-x", name)
    return [int(p) for p in r.stdout.split()]


def case_xscreensaver(display, shots, base):
    home, made = make_user(base)
    daemon = None
    log_path = os.path.join(base, "xscreensaver.log")
    try:
        uid = pwd.getpwnam(TEST_USER).pw_uid
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write("mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
                    "timeout: 0:10:00\nprograms: nelisav -root \\n\n")
        os.chown(os.path.join(home, ".xscreensaver"), uid, -1)
        with open(log_path, "w") as log:
            daemon = subprocess.Popen(as_user(home, display, "/usr/bin/xscreensaver", "-no-splash", "-verbose"),
                                      stdout=log, stderr=subprocess.STDOUT, start_new_session=True, cwd="/")
        up = wait_for(lambda: run(*as_user(home, display, "/usr/bin/xscreensaver-command", "-time")).returncode == 0, 20)
        check(up, "the XScreenSaver daemon runs as %s" % TEST_USER)
        run(*as_user(home, display, "/usr/bin/xscreensaver-command", "-activate"))
        hacks = wait_for(lambda: user_processes("nelisav"), 20)
        check(bool(hacks), "on activation the daemon starts nelisav")
        if hacks:
            pid = hacks[0]
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
            check(argv[0] == b"nelisav", "by its bare name: %r" % argv[:2])
            with open("/proc/%d/environ" % pid, "rb") as f:
                path = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e).get(b"PATH", b"")
            check(path.split(b":")[0] == b"/usr/libexec/xscreensaver" and b"/usr/bin" not in path.split(b":"),
                  "found through the daemon's own folder alone: PATH=%r" % path)
            check(os.path.realpath("/proc/%d/exe" % pid) == "/usr/bin/nelisav", "running /usr/bin/nelisav")
            time.sleep(1.0)
            ok, what = lit_and_moving(display, shots, "deb-xscreensaver")
            check(ok, "it draws in the daemon's window: " + what)
        run(*as_user(home, display, "/usr/bin/xscreensaver-command", "-exit"))
        try:
            daemon.wait(15)
        except subprocess.TimeoutExpired:
            pass
        check(daemon.poll() is not None, "the daemon exits on request")
        check(bool(wait_for(lambda: not user_processes("nelisav"), 10)), "and nelisav ends with it")
    finally:
        if daemon is not None and daemon.poll() is None:
            os.killpg(daemon.pid, signal.SIGKILL)
            daemon.wait(5)
        for pid in user_processes("nelisav") + user_processes("xscreensaver") + user_processes("xscreensaver-gfx"):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if os.path.exists(log_path):
            with open(log_path) as f:
                tail = f.read().splitlines()[-8:]
            print("daemon log, last lines:\n  " + "\n  ".join(tail), flush=True)
        if made:
            wait_for(lambda: run("userdel", "-r", TEST_USER).returncode == 0, 10)


# mate-screensaver's settings, read through GLib's key-file backend (no dconf
# service needed): the one theme, from nelisav's desktop entry, and no lock.
MATE_SETTINGS = """[org/mate/screensaver]
mode='single'
themes=['screensavers-nelisav']
lock-enabled=false
idle-activation-enabled=false
"""


def case_mate_screensaver(display, shots, base):
    home, made = make_user(base)
    daemon = prefs = None
    uid = pwd.getpwnam(TEST_USER).pw_uid
    log_path = os.path.join(base, "mate-screensaver.log")
    bus_file = os.path.join(home, "bus")
    try:
        settings = os.path.join(home, ".config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write(MATE_SETTINGS)
        for root, dirs, _ in os.walk(os.path.join(home, ".config")):
            os.chown(root, uid, -1)
        os.chown(os.path.join(settings, "keyfile"), uid, -1)
        # The daemon on a private session bus, whose address the commands are given.
        script = os.path.join(base, "mate-session.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\necho "$DBUS_SESSION_BUS_ADDRESS" > "%s"\nexec mate-screensaver --no-daemon\n' % bus_file)
        os.chmod(script, 0o755)
        env = ["PATH=/usr/bin:/bin", "GSETTINGS_BACKEND=keyfile"]
        with open(log_path, "w") as log:
            daemon = subprocess.Popen(as_user(home, display, "dbus-run-session", "--", script, env=env),
                                      stdout=log, stderr=subprocess.STDOUT, start_new_session=True, cwd="/")
        bus = wait_for(lambda: os.path.isfile(bus_file) and open(bus_file).read().strip(), 20)
        env.append("DBUS_SESSION_BUS_ADDRESS=%s" % bus)
        command = lambda *args: run(*as_user(home, display, "mate-screensaver-command", *args, env=env))
        up = bool(bus) and wait_for(lambda: command("--query").returncode == 0, 20)
        check(up, "mate-screensaver runs as %s on a session bus of its own" % TEST_USER)
        command("--activate")
        hacks = wait_for(lambda: user_processes("nelisav"), 20)
        check(bool(hacks), "on --activate it starts nelisav")
        if hacks:
            with open("/proc/%d/cmdline" % hacks[0], "rb") as f:
                argv = f.read().split(b"\0")[:2]
            check(argv == [b"/usr/libexec/xscreensaver/nelisav", b"-root"], "from its desktop entry: %r" % argv)
            time.sleep(1.0)
            ok, what = lit_and_moving(display, shots, "deb-mate-screensaver")
            check(ok, "it draws full screen: " + what)
        command("--deactivate")
        check(bool(wait_for(lambda: not user_processes("nelisav"), 10)), "--deactivate ends it")
        check("inactive" in command("--query").stdout, "and the daemon says it is inactive")
        # The settings window previews the chosen theme in a window of its own.
        prefs = subprocess.Popen(as_user(home, display, "mate-screensaver-preferences", env=env),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True, cwd="/")
        previews = wait_for(lambda: user_processes("nelisav"), 20)
        check(bool(previews), "mate-screensaver-preferences starts nelisav for its preview")
        if previews:
            with open("/proc/%d/environ" % previews[0], "rb") as f:
                given = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e).get(b"XSCREENSAVER_WINDOW")
            check(given is not None, "it is handed the preview's window: %r" % given)
            time.sleep(1.0)
            ok, what = lit_and_moving(display, shots, "deb-mate-screensaver-preview", given.decode() if given else "root")
            check(ok, "it draws in the preview: " + what)
            shot(display, os.path.join(shots, "deb-mate-screensaver-settings.png"))
        os.killpg(prefs.pid, signal.SIGTERM)
        prefs.wait(10)
        check(bool(wait_for(lambda: not user_processes("nelisav"), 10)), "closing the settings ends the preview")
        command("--exit")
        try:
            daemon.wait(15)
        except subprocess.TimeoutExpired:
            pass
        check(daemon.poll() is not None, "the daemon exits on request")
    finally:
        for p in (prefs, daemon):
            if p is not None and p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(5)
        for name in ("nelisav", "mate-screensaver", "dbus-daemon", "at-spi-bus-launcher", "at-spi2-registryd"):
            for pid in user_processes(name):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if os.path.exists(log_path):
            with open(log_path) as f:
                tail = f.read().splitlines()[-8:]
            print("mate-screensaver log, last lines:\n  " + "\n  ".join(tail), flush=True)
        if made:
            wait_for(lambda: run("userdel", "-r", TEST_USER).returncode == 0, 10)


def remove(listed):
    r = run("apt-get", "-o", "DPkg::Lock::Timeout=600", "purge", "-y", PACKAGE, timeout=900)
    check(r.returncode == 0 and not installed(), "the package purges: %s" % r.stderr.strip()[-200:])
    left = [f for f in listed if f.startswith("/usr/") and (os.path.isfile(f) or os.path.islink(f))
            and "nelisav" in f]
    check(not left, "no file of it is left: %s" % left)
    check(not os.path.exists("/usr/share/doc/nelisav"), "its document folder went")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    deb, version, shots = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    if not os.path.isfile(deb):
        print("skipped: no %s: run tools/package.sh first" % deb)
        return SKIP
    if os.geteuid() != 0:
        print("skipped: installing a package needs root")
        return SKIP
    missing = [t for t in ("apt-get", "dpkg", "Xvfb", "xdotool", "import", "xscreensaver", "runuser", "useradd",
                           "mate-screensaver", "dbus-run-session")
               if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + " ".join(missing))
        return SKIP
    if installed():
        print("skipped: a nelisav package is installed already; this test would replace it")
        return SKIP
    os.makedirs(shots, exist_ok=True)
    base = tempfile.mkdtemp(prefix="nelisav-deb-")
    os.chmod(base, 0o755)
    server, listed = None, set()
    try:
        case_package_fields(deb, version)
        r = run("apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y", "--no-install-recommends", deb,
                timeout=900, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if check(r.returncode == 0 and installed(), "apt-get installs %s: %s" % (deb, r.stderr.strip()[-300:])):
            listed = case_installed_files(version)
            server, display = start_xvfb()
            case_trial_window(display, shots)
            case_xscreensaver(display, shots, base)
            case_mate_screensaver(display, shots, base)
    finally:
        if server is not None:
            server.terminate()
            server.wait(10)
        if installed() or listed:
            remove(listed)
        shutil.rmtree(base, ignore_errors=True)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
