"""A headless weston for the Wayland tests.

Like SwaySession (sway_session.py): weston runs as a user made for the run
when the tests run as root, with a runtime directory of its own, and every
client runs as that user in the same environment. The output is weston's
headless one drawn by the pixman renderer; --debug lets any client take a
screenshot (weston-screenshooter), and idle_time blanks the output (weston's
idle: the output goes to sleep and repaints nothing) after that many seconds
without input.

    with WestonSession(idle_time=2) as weston:
        p = weston.start("/path/to/nelisav", "-window")
        weston.shot("window")     # the output, as one PNG
"""
import os
import shutil

from compositor_session import CompositorSession

OUTPUT_SIZE = (1024, 640)


class WestonError(RuntimeError):
    pass


class WestonSession(CompositorSession):
    Error = WestonError

    def __init__(self, shots=None, size=OUTPUT_SIZE, idle_time=0):
        """idle_time: seconds without input before weston blanks the output (0: never)."""
        super().__init__("nelisavwes", shots, size)
        self.idle_time = idle_time
        self.config = os.path.join(self.user.home, "weston.ini")
        with open(self.config, "w") as f:
            # No panel, no wallpaper: a plain background, and windows the only thing drawn.
            f.write("[shell]\npanel-position=none\nbackground-color=0xffff00ff\nlocking=false\n"
                    "startup-animation=none\nclose-animation=none\nfocus-animation=none\n")
        self.user.own(self.config)

    @property
    def weston(self):
        return self.compositor

    def start_compositor(self):
        w, h = self.size
        argv = ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={w}", f"--height={h}",
                "--shell=desktop-shell.so", "--socket=wayland-nelisav", f"--config={self.config}",
                f"--idle-time={self.idle_time}", "--debug", f"--log={self.log}"]
        self.launch(argv, {"WAYLAND_DISPLAY": ""}, into_log=False)
        socket = os.path.join(self.runtime, "wayland-nelisav")
        # The shell's client (the background) is up once it has drawn: a screenshot then shows it.
        return self.wait_up("weston", lambda: os.path.exists(socket) and
                            self.run("weston-info", check=False).returncode == 0)

    start_weston = start_compositor

    def shot(self, name):
        """A weston-screenshooter picture of the output; the PNG's path in shots."""
        before = set(os.listdir(self.user.home))
        self.run("weston-screenshooter")
        made = [n for n in os.listdir(self.user.home) if n not in before and n.endswith(".png")]
        if not made:
            raise WestonError("weston-screenshooter wrote no picture")
        path = os.path.join(self.shots, f"{name}.png")
        shutil.move(os.path.join(self.user.home, made[0]), path)
        return path
