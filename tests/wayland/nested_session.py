"""GNOME's and KDE's compositors for the Wayland tests, shown in an X window
so that what they draw can be seen and clicked: mutter (--nested) and
kwin_wayland (its X11 windowed output), each in an Xvfb of its own, with a
session bus of its own, as a user made for the run when run as root
(compositor_session.py). With headless=True they run with a virtual output
and nothing to look at instead (mutter --headless, kwin_wayland --virtual).
Screenshots are of the Xvfb screen; the pointer is Xvfb's (xdotool), which
the compositor takes as its own.

    with NestedDesktop("mutter", shots) as desktop:
        p = desktop.start("/path/to/nelisav", "-window")
        desktop.shot("window")
        desktop.pointer("mousemove", "100", "100")

kwin_wayland carries a file capability (cap_sys_resource) that a container
may not grant, which stops it from starting at all: a copy without it runs
the same compositor.
"""
import os
import shutil
import signal
import subprocess

from compositor_session import CompositorSession

SCREEN = (1280, 800)


class NestedDesktop(CompositorSession):
    def __init__(self, kind, shots, headless=False):
        # The log kept in the shots: it outlives the test user's home.
        super().__init__("nelisavnest", shots, SCREEN,
                         log=os.path.join(shots, f"{kind}{'-headless' if headless else ''}.log"))
        self.kind = kind
        self.headless = headless
        self.env["WAYLAND_DISPLAY"] = "wayland-nested"
        self.xvfb = None

    def start_compositor(self):
        w, h = self.size
        if not self.headless:
            self.start_xvfb()
        env = {}
        if self.kind == "mutter":
            argv = ["mutter", "--wayland", "--no-x11", "--wayland-display", "wayland-nested"]
            if self.headless:
                argv += ["--headless", "--virtual-monitor", f"{w}x{h}"]
            else:
                argv += ["--nested"]
                env = {"MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{w}x{h}"}
        else:
            kwin = os.path.join(self.user.home, "kwin_wayland")
            shutil.copy(shutil.which("kwin_wayland"), kwin)   # the copy has no capability
            argv = [kwin, *(["--virtual"] if self.headless else ["--x11-display", self.display]), "--no-lockscreen",
                    "--socket", "wayland-nested", "--width", str(w), "--height", str(h)]
        self.launch(["dbus-run-session", "--", *argv], env, own_group=True)
        socket = os.path.join(self.runtime, "wayland-nested")
        self.wait_up(f"{self.kind}'s socket", lambda: os.path.exists(socket), 30, step=0.2)
        # Up once it answers a client: its globals listed.
        return self.wait_up(f"{self.kind} answering", lambda: self.run("weston-info", check=False).returncode == 0,
                            30, step=0.2)

    def start_xvfb(self):
        w, h = self.size
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
                                      "-nolisten", "tcp", "-noreset", "-ac"], pass_fds=(write_fd,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.display = ":" + f.readline().strip()
        self.env["DISPLAY"] = self.display

    def ask_to_end(self):
        # dbus-run-session ends its bus once its program has ended, but ended itself it leaves both
        # running (and the user they run as): the whole group is told.
        os.killpg(self.compositor.pid, signal.SIGTERM)

    def end_compositor(self):
        super().end_compositor()
        if self.xvfb:   # after the compositor shown in it
            self.xvfb.terminate()
            self.xvfb.wait(10)
            self.xvfb = None

    def shot(self, name):
        path = os.path.join(self.shots, f"{self.kind}-{name}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True, timeout=20)
        return path

    def pointer(self, *command):
        subprocess.run(["xdotool", *command], env=dict(os.environ, DISPLAY=self.display), check=True, timeout=10)
