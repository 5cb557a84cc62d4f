#!/usr/bin/python3
"""Desktop services that cannot run here, faked on a test bus for the idle
timer's tests: logind's session (its LockedHint and Lock signal), GNOME's
session manager (its idle inhibitors) and a desktop's own saver owning
org.freedesktop.ScreenSaver. Each takes commands on stdin, one a line, and
prints "ready" once it owns its name and "done CMD" after each command.

usage: fake_desktop_bus.py logind|gnome-session|screensaver   (the bus: DBUS_SESSION_BUS_ADDRESS)

    logind:        lock | unlock | ask-lock   (ask-lock: the Lock signal alone)
    gnome-session: inhibit | uninhibit
    screensaver:   active | inactive
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SESSION = "/org/freedesktop/login1/session/test"


class Logind(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.session = Session(bus)

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s", out_signature="o")
    def GetSession(self, _id):
        return dbus.ObjectPath(SESSION)

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, _pid):
        return dbus.ObjectPath(SESSION)

    def command(self, line):
        if line == "ask-lock":
            self.session.Lock()
        else:
            self.session.locked = line == "lock"
            self.session.PropertiesChanged("org.freedesktop.login1.Session",
                                           {"LockedHint": dbus.Boolean(self.session.locked)}, [])


class Session(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SESSION)
        self.locked = False

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if name != "LockedHint":
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Boolean(self.locked)

    @dbus.service.signal("org.freedesktop.DBus.Properties", signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal("org.freedesktop.login1.Session", signature="")
    def Lock(self):
        pass


class GnomeSession(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.inhibitors = 0

    @dbus.service.method("org.gnome.SessionManager", in_signature="u", out_signature="b")
    def IsInhibited(self, flags):
        return bool(flags & 8) and self.inhibitors > 0

    @dbus.service.signal("org.gnome.SessionManager", signature="o")
    def InhibitorAdded(self, path):
        pass

    @dbus.service.signal("org.gnome.SessionManager", signature="o")
    def InhibitorRemoved(self, path):
        pass

    def command(self, line):
        path = dbus.ObjectPath("/org/gnome/SessionManager/Inhibitor1")
        if line == "inhibit":
            self.inhibitors = 1
            self.InhibitorAdded(path)
        else:
            self.inhibitors = 0
            self.InhibitorRemoved(path)


class DesktopSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.active = False

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="", out_signature="b")
    def GetActive(self):
        return self.active

    @dbus.service.signal("org.freedesktop.ScreenSaver", signature="b")
    def ActiveChanged(self, active):
        pass

    def command(self, line):
        self.active = line == "active"
        self.ActiveChanged(self.active)


SERVICES = {"logind": ("org.freedesktop.login1", Logind),
            "gnome-session": ("org.gnome.SessionManager", GnomeSession),
            "screensaver": ("org.freedesktop.ScreenSaver", DesktopSaver)}


def main():
    name, kind = SERVICES[sys.argv[1]]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    owned = dbus.service.BusName(name, bus, do_not_queue=True)  # noqa: F841 (held for the run)
    service = kind(bus)
    loop = GLib.MainLoop()

    def on_stdin(source, _condition):
        line = source.readline()
        if not line:
            loop.quit()
            return False
        service.command(line.strip())
        print("done", line.strip(), flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
