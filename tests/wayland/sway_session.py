"""A headless sway for the Wayland tests.

sway refuses to run as root, so as root it runs as a user made for the run
(tests/test_user.py), with a runtime directory of its own; every client the
tests start (nelisav, grim, wtype, swaymsg) runs as that user in the same
environment. The outputs are wlroots' headless ones drawn by the pixman
renderer: no GPU, no input devices. A seat without devices gives its clients
no wl_pointer and no wl_keyboard, so start_input() adds a virtual pointer and
keyboard (a small client, tests/wayland/virtual_input.cpp) before the pointer
is moved or clicked or keys are typed.

    with SwaySession(shots="/tmp/shots") as sway:
        sway.add_output()                 # HEADLESS-2, right of HEADLESS-1
        p = sway.start("/path/to/nelisav", "/s")
        sway.shot("covered")              # every output, as one PNG
        sway.move(5, 0); sway.click(); sway.key("a")
"""
import json
import os
import shutil
import subprocess
import time

from compositor_session import CompositorSession

OUTPUT_SIZE = (1280, 720)
BUTTONS = {"left": "button1", "middle": "button2", "right": "button3"}


class SwayError(RuntimeError):
    pass


class SwaySession(CompositorSession):
    Error = SwayError

    def __init__(self, shots=None, size=OUTPUT_SIZE, config_extra="", input_tool=None, pointer_tool=None, outputs=1):
        """shots: where screenshots are kept (a temporary folder otherwise).
        config_extra: more lines for sway's config. input_tool: the virtual
        input client (nelisav-wl-virtual-input), started by start_input();
        pointer_tool is its former name. outputs: how many headless outputs
        sway starts with (0: none at all)."""
        super().__init__("nelisavway", shots, size)
        self.output_count = outputs
        self.input_tool = input_tool or pointer_tool
        self.config = os.path.join(self.user.home, "sway.config")
        w, h = size
        with open(self.config, "w") as f:
            # No bar, no borders, no gaps: a client's window is what it drew.
            f.write(f"output * resolution {w}x{h} bg #ff00ff solid_color\n"
                    "default_border none\ndefault_floating_border none\n"
                    "focus_follows_mouse no\n" + config_extra)
        self.user.own(self.config)
        self.input = None

    @property
    def sway(self):
        return self.compositor

    # ---- the compositor -------------------------------------------------------
    def start_compositor(self):
        del self.env["WAYLAND_DISPLAY"]   # sway picks the first free wayland-N; found below
        self.launch(["sway", "-c", self.config], {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                                                  "WLR_LIBINPUT_NO_DEVICES": "1",
                                                  "WLR_HEADLESS_OUTPUTS": str(self.output_count)})

        def answers():
            socks = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
            displays = [n for n in os.listdir(self.runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            if not (socks and displays):
                return False
            self.env["SWAYSOCK"] = os.path.join(self.runtime, socks[0])
            self.env["WAYLAND_DISPLAY"] = displays[0]
            return self.swaymsg("-t", "get_version", check=False).returncode == 0
        return self.wait_up("sway", answers)

    start_sway = start_compositor

    def ask_to_end(self):
        self.swaymsg("exit", check=False)

    # ---- clients --------------------------------------------------------------
    def swaymsg(self, *args, check=True):
        return self.run("swaymsg", *args, check=check)

    def query(self, what):
        """swaymsg -t what, parsed: get_outputs, get_tree, get_seats, ..."""
        return json.loads(self.swaymsg("-t", what, "-r").stdout)

    # ---- outputs and pictures ---------------------------------------------------
    def outputs(self):
        """Active outputs as (name, x, y, width, height), left to right."""
        out = [(o["name"], o["rect"]["x"], o["rect"]["y"], o["rect"]["width"], o["rect"]["height"])
               for o in self.query("get_outputs") if o.get("active")]
        return sorted(out, key=lambda o: (o[1], o[2]))

    def add_output(self):
        """A new headless output (HEADLESS-2, -3, ...) at the right of the others; its name."""
        before = {o[0] for o in self.outputs()}
        self.swaymsg("create_output")
        end = time.monotonic() + 5
        while time.monotonic() < end:
            new = [o for o in self.outputs() if o[0] not in before]
            if new:
                # In the order they were made, left to right, tops aligned.
                x = 0
                for name, _, _, w, _ in sorted(self.outputs(), key=lambda o: int(o[0].rsplit("-", 1)[1])):
                    self.swaymsg("output", name, "position", str(x), "0")
                    x += w
                return new[0][0]
            time.sleep(0.1)
        raise SwayError("create_output made no output")

    def shot(self, name, output=None):
        """A grim screenshot of one output, or of all of them; the PNG's path in shots."""
        inside = os.path.join(self.user.home, f"{name}.png")
        self.run("grim", *(["-o", output] if output else []), inside)
        path = os.path.join(self.shots, f"{name}.png")
        shutil.move(inside, path)
        return path

    # ---- input ------------------------------------------------------------------
    def start_input(self):
        """Gives the seat a pointer and a keyboard (virtual ones), so clients get
        wl_pointer and wl_keyboard events. Before the client starts."""
        if self.input is None:
            if not self.input_tool:
                raise SwayError("no input_tool given")
            self.input = subprocess.Popen(self.command([os.path.abspath(self.input_tool)]),
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.procs.append(self.input)
            if self.input.stdout.readline().strip() != "ready":
                raise SwayError("the virtual pointer and keyboard did not start")
            self.wait_for("the seat's pointer and keyboard", lambda: self.query("get_seats")[0]["capabilities"] & 3 == 3)
        return self

    start_pointer = start_input

    def warp(self, x, y):
        """The pointer to (x, y) of the whole layout."""
        self.swaymsg("seat", "-", "cursor", "set", str(x), str(y))

    def move(self, dx, dy):
        self.swaymsg("--", "seat", "-", "cursor", "move", str(dx), str(dy))   # "--": a negative step is no option

    def hand(self, *command):
        """The virtual pointer: ("at", x, y) moves it to (x, y) of the layout, ("press",) and
        ("release",) its left button; back once sway has seen it. Buttons
        pressed through swaymsg come without the moves a drag needs."""
        if command[0] == "at":
            w = max(o[1] + o[3] for o in self.outputs())
            h = max(o[2] + o[4] for o in self.outputs())
            command = (*command, w, h)
        self.input.stdin.write(" ".join(map(str, command)) + "\n")
        self.input.stdin.flush()
        if self.input.stdout.readline().strip() != "done":
            raise SwayError(f"the virtual pointer did not take {command}")

    def click(self, button="left"):
        b = BUTTONS.get(button, button)
        self.swaymsg("seat", "-", "cursor", "press", b)
        self.swaymsg("seat", "-", "cursor", "release", b)

    def key(self, *names, linger_ms=0):
        """Key presses by name (Escape, q, Return), through wtype's virtual
        keyboard, which goes when wtype ends: linger_ms keeps it that long after
        the last key (GTK activates a button 250 ms after the key, and drops the
        activation when the keyboard that pressed it is gone by then)."""
        argv = ["wtype"]
        for n in names:
            argv += ["-k", n]
        if linger_ms:
            argv += ["-s", str(linger_ms)]
        self.run(*argv)

    def type(self, text):
        self.run("wtype", text)

    # ---- the window tree --------------------------------------------------------
    def windows(self):
        """Every client window in the tree: (app_id or title, pid, rect, fullscreen, focused)."""
        found = []

        def walk(node):
            if node.get("pid"):
                r = node["rect"]
                found.append((node.get("app_id") or node.get("name"), node["pid"],
                              (r["x"], r["y"], r["width"], r["height"]),
                              node.get("fullscreen_mode", 0) != 0, node.get("focused", False)))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.query("get_tree"))
        return found
