#!/usr/bin/python3
"""Stand-ins for logind, UPower and the power-profiles daemon on a private system bus.

They speak just enough of each service's real interface for a desktop application to follow
sleep and wake, session switches, the power source and the power-saver profile, and they own
one extra object, /app/vesko/DesktopTest on the name app.vesko.DesktopTest, through which a
test changes that state. Every change travels to the application as the real service would
send it: a PrepareForSleep signal, or a PropertiesChanged signal.

Run with the system bus's address in DBUS_SYSTEM_BUS_ADDRESS; prints "ready" on standard
output once every name is owned.
"""

import sys

from gi.repository import Gio, GLib

LOGIND_NAME = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
SESSION_ID = "c1"
SESSION_PATH = LOGIND_PATH + "/session/" + SESSION_ID
# logind answers for the caller's own session under these two aliases as well.
SESSION_ALIASES = (LOGIND_PATH + "/session/auto", LOGIND_PATH + "/session/self")

LOGIND_XML = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession">
      <arg name="session_id" type="s" direction="in"/>
      <arg name="object_path" type="o" direction="out"/>
    </method>
    <method name="GetSessionByPID">
      <arg name="pid" type="u" direction="in"/>
      <arg name="object_path" type="o" direction="out"/>
    </method>
    <method name="ListSessions">
      <arg name="sessions" type="a(susso)" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg name="start" type="b"/></signal>
    <signal name="PrepareForShutdown"><arg name="start" type="b"/></signal>
    <property name="PreparingForSleep" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="Id" type="s" access="read"/>
    <property name="Active" type="b" access="read"/>
    <property name="State" type="s" access="read"/>
    <property name="Type" type="s" access="read"/>
    <property name="Class" type="s" access="read"/>
    <property name="Name" type="s" access="read"/>
    <signal name="Lock"/>
    <signal name="Unlock"/>
  </interface>
</node>
"""

UPOWER_NAME = "org.freedesktop.UPower"
UPOWER_PATH = "/org/freedesktop/UPower"
UPOWER_XML = """
<node>
  <interface name="org.freedesktop.UPower">
    <method name="EnumerateDevices"><arg name="devices" type="ao" direction="out"/></method>
    <method name="GetDisplayDevice"><arg name="device" type="o" direction="out"/></method>
    <method name="GetCriticalAction"><arg name="action" type="s" direction="out"/></method>
    <property name="DaemonVersion" type="s" access="read"/>
    <property name="OnBattery" type="b" access="read"/>
    <property name="LidIsClosed" type="b" access="read"/>
    <property name="LidIsPresent" type="b" access="read"/>
  </interface>
</node>
"""

# GLib 2.74 reads the profile from net.hadess.PowerProfiles; later releases of the daemon also
# answer as org.freedesktop.UPower.PowerProfiles, so the stand-in owns both.
PROFILES_NAMES = (
    ("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"),
    ("org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"),
)
PROFILES_XML = """
<node>
  <interface name="{iface}">
    <property name="ActiveProfile" type="s" access="readwrite"/>
    <property name="PerformanceDegraded" type="s" access="read"/>
    <property name="Profiles" type="aa{{sv}}" access="read"/>
    <property name="Actions" type="as" access="read"/>
  </interface>
</node>
"""

CONTROL_NAME = "app.vesko.DesktopTest"
CONTROL_PATH = "/app/vesko/DesktopTest"
CONTROL_XML = """
<node>
  <interface name="app.vesko.DesktopTest">
    <method name="Sleep"><arg name="start" type="b" direction="in"/></method>
    <method name="SetSessionActive"><arg name="active" type="b" direction="in"/></method>
    <method name="SetOnBattery"><arg name="on_battery" type="b" direction="in"/></method>
    <method name="SetActiveProfile"><arg name="profile" type="s" direction="in"/></method>
  </interface>
</node>
"""

PROFILES = ("power-saver", "balanced", "performance")


class SystemServices:
    def __init__(self, bus):
        self.bus = bus
        self.preparing_for_sleep = False
        self.session_active = True
        self.on_battery = False
        self.profile = "balanced"
        self.registrations = []

        logind = Gio.DBusNodeInfo.new_for_xml(LOGIND_XML)
        self.export(LOGIND_PATH, logind.lookup_interface("org.freedesktop.login1.Manager"))
        session = logind.lookup_interface("org.freedesktop.login1.Session")
        for path in (SESSION_PATH,) + SESSION_ALIASES:
            self.export(path, session)
        self.export(UPOWER_PATH, Gio.DBusNodeInfo.new_for_xml(UPOWER_XML).interfaces[0])
        for name, path in PROFILES_NAMES:
            xml = PROFILES_XML.format(iface=name)
            self.export(path, Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0])
        self.export(CONTROL_PATH, Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0])

    def export(self, path, interface):
        self.registrations.append(
            self.bus.register_object(path, interface, self.on_call, self.on_get, self.on_set)
        )

    def properties(self, path, interface):
        if interface == "org.freedesktop.login1.Manager":
            return {"PreparingForSleep": GLib.Variant("b", self.preparing_for_sleep)}
        if interface == "org.freedesktop.login1.Session":
            return {
                "Id": GLib.Variant("s", SESSION_ID),
                "Active": GLib.Variant("b", self.session_active),
                "State": GLib.Variant("s", "active" if self.session_active else "online"),
                "Type": GLib.Variant("s", "x11"),
                "Class": GLib.Variant("s", "user"),
                "Name": GLib.Variant("s", "tester"),
            }
        if interface == UPOWER_NAME:
            return {
                "DaemonVersion": GLib.Variant("s", "1.90.0"),
                "OnBattery": GLib.Variant("b", self.on_battery),
                "LidIsClosed": GLib.Variant("b", False),
                "LidIsPresent": GLib.Variant("b", False),
            }
        if interface in dict(PROFILES_NAMES):
            profiles = [{"Profile": GLib.Variant("s", p), "Driver": GLib.Variant("s", "placeholder")}
                        for p in PROFILES]
            return {
                "ActiveProfile": GLib.Variant("s", self.profile),
                "PerformanceDegraded": GLib.Variant("s", ""),
                "Profiles": GLib.Variant("aa{sv}", profiles),
                "Actions": GLib.Variant("as", []),
            }
        return {}

    def on_get(self, connection, sender, path, interface, name):
        return self.properties(path, interface).get(name)

    def on_set(self, connection, sender, path, interface, name, value):
        if name == "ActiveProfile" and value.unpack() in PROFILES:
            self.change_profile(value.unpack())
            return True
        return False

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if method in ("GetSession", "GetSessionByPID"):
            invocation.return_value(GLib.Variant("(o)", (SESSION_PATH,)))
        elif method == "ListSessions":
            sessions = [(SESSION_ID, 0, "tester", "seat0", SESSION_PATH)]
            invocation.return_value(GLib.Variant("(a(susso))", (sessions,)))
        elif method == "EnumerateDevices":
            invocation.return_value(GLib.Variant("(ao)", ([],)))
        elif method == "GetDisplayDevice":
            invocation.return_value(GLib.Variant("(o)", (UPOWER_PATH + "/devices/DisplayDevice",)))
        elif method == "GetCriticalAction":
            invocation.return_value(GLib.Variant("(s)", ("PowerOff",)))
        elif method == "Sleep":
            self.preparing_for_sleep = args[0]
            self.changed(LOGIND_PATH, "org.freedesktop.login1.Manager", "PreparingForSleep")
            self.bus.emit_signal(None, LOGIND_PATH, "org.freedesktop.login1.Manager",
                                 "PrepareForSleep", GLib.Variant("(b)", (args[0],)))
            invocation.return_value(None)
        elif method == "SetSessionActive":
            self.session_active = args[0]
            for session_path in (SESSION_PATH,) + SESSION_ALIASES:
                self.changed(session_path, "org.freedesktop.login1.Session", "Active", "State")
            invocation.return_value(None)
        elif method == "SetOnBattery":
            self.on_battery = args[0]
            self.changed(UPOWER_PATH, UPOWER_NAME, "OnBattery")
            invocation.return_value(None)
        elif method == "SetActiveProfile":
            if args[0] not in PROFILES:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", args[0])
                return
            self.change_profile(args[0])
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def change_profile(self, profile):
        self.profile = profile
        for name, path in PROFILES_NAMES:
            self.changed(path, name, "ActiveProfile")

    def changed(self, path, interface, *names):
        values = self.properties(path, interface)
        changed = {name: values[name] for name in names}
        self.bus.emit_signal(None, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                             GLib.Variant("(sa{sv}as)", (interface, changed, [])))


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    services = SystemServices(bus)
    names = [LOGIND_NAME, UPOWER_NAME, CONTROL_NAME] + [n for n, _ in PROFILES_NAMES]
    for name in names:
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, 5000, None)
        if reply.unpack()[0] != 1:
            sys.exit(f"system_services: could not own {name}")
    print("ready", flush=True)
    loop = GLib.MainLoop()
    bus.connect("closed", lambda *_: loop.quit())
    loop.run()
    del services


if __name__ == "__main__":
    main()
