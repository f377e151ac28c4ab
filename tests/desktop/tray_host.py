#!/usr/bin/python3
"""A stand-in for a panel's tray: a StatusNotifierWatcher that is also its own host.

It owns org.kde.StatusNotifierWatcher on the session bus, says that a host is present (so that
an application shows a StatusNotifierItem rather than falling back to an XEmbed icon), keeps the
registered items, and reads and clicks an item's menu through com.canonical.dbusmenu as a panel
does: AboutToShow and an "opened" event, GetLayout, a "clicked" event, then "closed".

The watcher answers calls only while its GLib main context runs, so users iterate the default
main context while they wait (the desktop harness's waits do).
"""

import sys
import time

from gi.repository import Gio, GLib

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg name="service" type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
CALL_TIMEOUT_MS = 10000


class TrayItem:
    """One registered StatusNotifierItem: a bus name and an object path."""

    def __init__(self, bus, name, path):
        self.bus = bus
        self.name = name
        self.path = path
        self.menu = None

    @property
    def service(self):
        return self.name + self.path

    def _call(self, path, iface, method, args, reply_type):
        return self.bus.call_sync(self.name, path, iface, method, args,
                                  GLib.VariantType(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)

    def properties(self):
        reply = self._call(self.path, "org.freedesktop.DBus.Properties", "GetAll",
                           GLib.Variant("(s)", (ITEM_IFACE,)), "(a{sv})")
        return reply.unpack()[0]

    def pid(self):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                   GLib.Variant("(s)", (self.name,)), GLib.VariantType("(u)"),
                                   Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
        return reply.unpack()[0]

    def menu_path(self):
        return self.properties()["Menu"]

    def _event(self, menu, item_id, event):
        data = GLib.Variant("(isvu)", (item_id, event, GLib.Variant("i", 0), int(time.time())))
        self._call(menu, MENU_IFACE, "Event", data, None)

    def read_menu(self):
        """Opens the menu as a panel does and returns its top-level entries, in order, as
        dictionaries of dbusmenu properties with the entry's "id" added. The menu stays open
        until close_menu()."""
        menu = self.menu = self.menu_path()
        self._call(menu, MENU_IFACE, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        self._event(menu, 0, "opened")
        reply = self._call(menu, MENU_IFACE, "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        _, (_, _, children) = reply.unpack()
        entries = []
        for child_id, props, _ in children:
            entry = dict(props)
            entry["id"] = child_id
            entries.append(entry)
        return entries

    def close_menu(self):
        try:
            self._event(self.menu, 0, "closed")
        except GLib.Error:
            pass  # an entry such as Quit may have ended the item's process already

    def activate(self, x, y):
        """A left click on the icon, as hosts that call Activate send it (LXQt's panel)."""
        self._call(self.path, ITEM_IFACE, "Activate", GLib.Variant("(ii)", (x, y)), None)

    def click(self, label):
        """Opens the menu, clicks the entry with this label and closes the menu."""
        entries = self.read_menu()
        matching = [e for e in entries if e.get("label") == label]
        if not matching:
            self.close_menu()
            raise LookupError(f"no menu entry {label!r} among {[e.get('label') for e in entries]}")
        self._event(self.menu, matching[0]["id"], "clicked")
        self.close_menu()


class TrayHost:
    """The watcher. Items whose bus name goes away are dropped, as a panel drops their icon."""

    def __init__(self, bus):
        self.bus = bus
        self.items = []
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.registration = bus.register_object(WATCHER_PATH, info, self.on_call, self.on_get,
                                                None)
        self.subscription = bus.signal_subscribe(
            "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, self.on_owner_changed)
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (WATCHER_NAME, 4)), GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
        if reply.unpack()[0] != 1:
            raise RuntimeError(f"could not own {WATCHER_NAME}")

    def close(self):
        if self.registration is None:
            return
        self.bus.signal_unsubscribe(self.subscription)
        self.bus.unregister_object(self.registration)
        self.registration = None
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", GLib.Variant("(s)", (WATCHER_NAME,)),
                           GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)

    def on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [item.service for item in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = parameters.unpack()
            # Items pass either their object path (the name is then the caller's) or a bus
            # name whose item lives at the protocol's default path.
            if service.startswith("/"):
                item = TrayItem(self.bus, sender, service)
            else:
                item = TrayItem(self.bus, service, "/StatusNotifierItem")
            self.items = [i for i in self.items if i.service != item.service] + [item]
            invocation.return_value(None)
            self.bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                                 GLib.Variant("(s)", (item.service,)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_owner_changed(self, connection, sender, path, interface, signal, parameters):
        name, _, new_owner = parameters.unpack()
        if new_owner:
            return
        gone = [i for i in self.items if i.name == name]
        self.items = [i for i in self.items if i.name != name]
        for item in gone:
            self.bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME,
                                 "StatusNotifierItemUnregistered",
                                 GLib.Variant("(s)", (item.service,)))

    def item_of(self, pid):
        """The item registered by the process with this id, or None."""
        for item in reversed(self.items):
            try:
                if item.pid() == pid:
                    return item
            except GLib.Error:
                continue
        return None


def main():
    """By hand: run a tray on the session bus and print each item's menu as it registers."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    host = TrayHost(bus)
    shown = set()

    def show():
        for item in host.items:
            if item.service not in shown:
                shown.add(item.service)
                for entry in item.read_menu():
                    print(entry["id"], {k: v for k, v in entry.items() if k != "id"})
                item.close_menu()
        return True

    GLib.timeout_add(500, show)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
