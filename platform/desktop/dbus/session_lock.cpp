/*
 * Turns logind's view of one session into news for the rest of the program: locking ends a running
 * saver, unlocking counts as activity. Starting looks up the session's object path, subscribes to
 * its signals and then reads the present hint; without a session it stops after the lookup. Later
 * changes arrive through the signal callbacks, which share the SessionLock passed as their data
 * pointer. Both ways of learning the hint go through SetLocked.
 */
#include "platform/desktop/dbus/session_lock.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace plat::dbus {

namespace {

constexpr const char* Login = "org.freedesktop.login1";
constexpr const char* ManagerPath = "/org/freedesktop/login1";
constexpr const char* ManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* SessionInterface = "org.freedesktop.login1.Session";

// Only a change is told: a hint repeated with the same value sends nothing. As locked starts
// false, a first reading of true ends the saver and one of false is silent.
void SetLocked(SessionLock& l, bool locked) {
    if (locked && !l.locked) Tell(*l.news, &DesktopNews::endSaver);
    // Unlocking is the user back at the keyboard: the period starts over.
    if (!locked && l.locked) Tell(*l.news, &DesktopNews::activity);
    l.locked = locked;
}

bool ReadLockedHint(SessionLock& l) {
    // sd-bus writes a boolean as an int, so a bool here would be overrun.
    int locked = 0;
    if (sd_bus_get_property_trivial(l.bus, Login, l.session, SessionInterface, "LockedHint", nullptr, 'b', &locked) < 0)
        return false;
    SetLocked(l, locked);
    return true;
}

// PropertiesChanged(interface, changed, invalidated) on the session's object.
int PropertiesChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& l = *static_cast<SessionLock*>(data);
    const char* interface = nullptr;
    // The signal covers every interface on the object; those of others are dropped here.
    if (sd_bus_message_read(m, "s", &interface) < 0 || std::strcmp(interface, SessionInterface)) return 0;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(m, "s", &name) < 0) return 0;
        int locked = 0;
        if (!std::strcmp(name, "LockedHint") && sd_bus_message_read(m, "v", "b", &locked) >= 0)
            SetLocked(l, locked);
        else if (sd_bus_message_skip(m, "v") < 0)
            return 0;
        if (sd_bus_message_exit_container(m) < 0) return 0;
    }
    if (sd_bus_message_exit_container(m) < 0) return 0;
    // A hint only named as changed, without its value: ask for it.
    if (sd_bus_message_enter_container(m, 'a', "s") > 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(m, "s", &name) > 0)
            if (!std::strcmp(name, "LockedHint")) ReadLockedHint(l);
    }
    return 0;
}

// logind asks the session's lock screen to lock: it is what the user must see next.
int LockAsked(sd_bus_message*, void* data, sd_bus_error*) {
    Tell(*static_cast<SessionLock*>(data)->news, &DesktopNews::endSaver);
    return 0;
}

bool FindSession(SessionLock& l) {
    sd_bus_message* reply = nullptr;
    const char* id = std::getenv("XDG_SESSION_ID");
    int r = id && *id ? sd_bus_call_method(l.bus, Login, ManagerPath, ManagerInterface, "GetSession", nullptr, &reply,
                                           "s", id)
                      : sd_bus_call_method(l.bus, Login, ManagerPath, ManagerInterface, "GetSessionByPID", nullptr,
                                           &reply, "u", static_cast<uint32_t>(getpid()));
    const char* path = nullptr;
    // The path must leave room for its terminator: 127 characters fit, 128 count as not found.
    bool found = r >= 0 && sd_bus_message_read(reply, "o", &path) >= 0 && std::strlen(path) < MaxObjectPath;
    // Copied before the unref, since path points into the reply.
    if (found) std::strcpy(l.session, path);
    sd_bus_message_unref(reply);
    return found;
}

}  // namespace

void StartSessionLock(SessionLock& l, sd_bus* bus, DesktopNews& news) {
    l.bus = bus;
    l.news = &news;
    if (!FindSession(l)) return;
    sd_bus_match_signal(bus, &l.changed, Login, l.session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                        PropertiesChanged, &l);
    sd_bus_match_signal(bus, &l.lock, Login, l.session, SessionInterface, "Lock", LockAsked, &l);
    // Read after subscribing, so that a change in between is not missed.
    ReadLockedHint(l);
}

// The slots carry the address of l, so this must run before l goes away. Unref returns null, which
// makes a second call harmless.
void StopSessionLock(SessionLock& l) {
    l.changed = sd_bus_slot_unref(l.changed);
    l.lock = sd_bus_slot_unref(l.lock);
}

}  // namespace plat::dbus
