#!/usr/bin/python3
"""Input for a headless mutter, which has no input devices: a remote-desktop
session (org.gnome.Mutter.RemoteDesktop on the session bus) whose virtual
keyboard presses Shift for each line "key" on stdin. Prints "ready" once the
session runs and "done" after each key; the session ends with stdin."""
import sys

import dbus

SHIFT_L = 0xffe1


def main():
    bus = dbus.SessionBus()
    desktop = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                             "org.gnome.Mutter.RemoteDesktop")
    path = desktop.CreateSession()
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip() == "key":
            session.NotifyKeyboardKeysym(dbus.UInt32(SHIFT_L), True)
            session.NotifyKeyboardKeysym(dbus.UInt32(SHIFT_L), False)
            print("done", flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
