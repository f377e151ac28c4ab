#!/usr/bin/python3
"""A process that owns a running copy's bus name without being a copy.

    bus_impostor.py BUS_NAME plain    owns BUS_NAME.Instance<pid> and waits
    bus_impostor.py BUS_NAME forked   owns it, forks a child that keeps the bus connection (and so
                                      the name), and becomes `sleep`: the bus goes on naming this
                                      pid as the owner, which now runs an unrelated program
    bus_impostor.py BUS_NAME silent N owns N instance names on one connection that nothing reads
                                      any more: every question to them goes unanswered

Prints "ready PID" once the name is owned, PID being the one the bus reports for it.
"""

import os
import sys
import time

from gi.repository import Gio, GLib


def own(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] != 1:
        sys.exit(f"could not own {name}")


def main():
    bus_name, mode = sys.argv[1], sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    own(bus, f"{bus_name}.Instance{os.getpid()}")
    if mode == "silent":
        for number in range(1, int(sys.argv[3])):
            own(bus, f"{bus_name}.Instance{4000000 + number}")
        mode = "forked"
    if mode == "forked":
        if os.fork() == 0:
            # The child holds the connection's socket open and never reads from it.
            time.sleep(3600)
            os._exit(0)
        print(f"ready {os.getpid()}", flush=True)
        os.execv("/bin/sleep", ["sleep", "3600"])
    print(f"ready {os.getpid()}", flush=True)
    time.sleep(3600)


if __name__ == "__main__":
    main()
