"""The virtual desktop that the end-to-end tests and the process-cost benchmark run vesko on.

One run is two processes of the same script:

- outside: a private X server (Xvfb, 1920x1080 at 24 bits, on a display number the server
  picks itself), openbox on it, a private system bus from system-bus.conf with the logind,
  UPower and power-profiles stand-ins (system_services.py), and a fresh home folder with every
  XDG_*_HOME inside it, so that nothing (WebKit's and Mesa's caches included) reaches the real
  home; it then runs the inside under dbus-run-session;
- inside: on that session bus, the stand-in tray (tray_host.py) and the case itself, which
  starts and drives the application.

Every wait is bounded and fails with what it waited for, and every process started is ended
when the run ends: both halves make themselves child subreapers, so that processes whose
parent died (a web process left behind by a killed application, say) are still found and
ended.
"""

import argparse
import ctypes
import os
import plistlib
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from gi.repository import Gio, GLib

import tray_host
import x11

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = (1920, 1080, 24)
BUNDLE_ID = "app.vesko.wallpaper"
SESSION_ID = "c1"
# The port keeps each default in the key file's group for its type.
DEFAULTS_GROUPS = {bool: "Boolean", str: "String"}
# The wallpaper colour: the window's background under the page.
WALLPAPER_RGB = (11, 36, 44)
# Nothing here may wait longer than this for one thing: the longest wait, for the first automatic
# update check, which comes a minute after the start and then downloads.
LONGEST_WAIT = 100.0

TOOLS = {
    "Xvfb": "xvfb",
    "openbox": "openbox",
    "dbus-daemon": "dbus-daemon",
    "dbus-run-session": "dbus-daemon (dbus-run-session)",
}


class DesktopKind:
    """A desktop as its users start it: a window manager, then the programs that draw the
    desktop's icons and panels, each waited for until its window shows. `ready` names the
    window types the desktop must have mapped ("desktop", "dock")."""

    def __init__(self, name, current, wm, programs=(), ready=(), packages=(), desktop_files=(),
                 settings=()):
        self.name = name
        # {path under the user's configuration folder: text}, written before the desktop starts.
        self.settings = dict(settings)
        # Files put in the user's desktop folder, for the icons window to show.
        self.desktop_files = list(desktop_files)
        self.current = current
        self.wm = wm
        self.programs = list(programs)
        self.ready = list(ready)
        self.packages = dict(packages)


DESKTOPS = {
    "openbox": DesktopKind("openbox", "openbox", ["openbox", "--sm-disable"]),
    "openbox-lxqt": DesktopKind("openbox with lxqt-panel", "LXQt", ["openbox", "--sm-disable"],
                                [["lxqt-panel"]], ["dock"], {"lxqt-panel": "lxqt-panel"}),
    "xfce": DesktopKind("xfwm4 (compositor on) with xfdesktop and xfce4-panel", "XFCE",
                        ["xfwm4", "--compositor=on", "--sm-client-disable"],
                        [["xfdesktop", "--sm-client-disable"],
                         ["xfce4-panel", "--sm-client-disable"]],
                        ["desktop", "dock"],
                        {"xfwm4": "xfwm4", "xfdesktop": "xfdesktop4",
                         "xfce4-panel": "xfce4-panel"}),
    "pcmanfm": DesktopKind("openbox with pcmanfm --desktop", "LXDE",
                           ["openbox", "--sm-disable"], [["pcmanfm", "--desktop"]], ["desktop"],
                           {"pcmanfm": "pcmanfm"}, ["notes.txt", "photos"]),
    # The panel of LXQt, started by the case once vesko runs, hosts the tray itself.
    "openbox-late-lxqt": DesktopKind("openbox, lxqt-panel started later", "LXQt",
                                     ["openbox", "--sm-disable"],
                                     packages={"lxqt-panel": "lxqt-panel"}),
    "openbox-tint2": DesktopKind("openbox with tint2 (an XEmbed tray)", "openbox",
                                 ["openbox", "--sm-disable"], [["tint2"]], ["dock"],
                                 {"tint2": "tint2"}),
    "mutter": DesktopKind("mutter (X11)", "GNOME", ["mutter", "--x11", "--replace", "--sm-disable"],
                          packages={"mutter": "mutter"}),
    # A panel with a strut at the bottom: mutter keeps ordinary windows (the lifted wallpaper)
    # out of it.
    # Made opaque, as the panel's pixels then say what covers it.
    "mutter-lxqt": DesktopKind("mutter (X11) with lxqt-panel", "GNOME",
                               ["mutter", "--x11", "--replace", "--sm-disable"], [["lxqt-panel"]],
                               ["dock"], {"mutter": "mutter", "lxqt-panel": "lxqt-panel"},
                               settings={"lxqt/panel.conf": "[panel1]\nopacity=100\nposition=Bottom\n"
                                         "background-color=#303030\n"}),
    # Cinnamon's window manager reads the settings daemon's schemas as it starts.
    "cinnamon": DesktopKind("muffin (Cinnamon's window manager, X11)", "X-Cinnamon",
                            ["muffin", "--replace"],
                            packages={"muffin": "muffin",
                                      "/usr/share/glib-2.0/schemas/org.cinnamon.settings-daemon."
                                      "peripherals.gschema.xml": "cinnamon-settings-daemon"}),
    "kde-x11": DesktopKind("kwin_x11 (KDE Plasma's window manager on X11)", "KDE",
                           ["kwin_x11", "--replace"], packages={"kwin_x11": "kwin-x11"}),
    # Plasma's shell draws with Qt Quick's software renderer where there is no GPU, as here. Its
    # panel (the second containment of its first layout) is made opaque: a translucent one shows
    # whatever lies below it, and the panel's pixels then say nothing of what covers it.
    "plasma-x11": DesktopKind("KDE Plasma on X11 (kwin_x11 with plasmashell)", "KDE",
                              ["kwin_x11", "--replace"],
                              [["env", "QT_QUICK_BACKEND=software", "plasmashell"]],
                              ["desktop", "dock"],
                              packages={"kwin_x11": "kwin-x11", "plasmashell": "plasma-workspace",
                                        "/usr/share/plasma/shells/org.kde.plasma.desktop":
                                        "plasma-desktop"},
                              settings={"plasmashellrc": "[PlasmaViews][Panel 2]\npanelOpacity=1\n"}),
    "mate": DesktopKind("marco (MATE's window manager) with its compositor, mate-panel and caja's "
                        "desktop", "MATE", ["marco", "--replace", "--composite"],
                        [["mate-panel"], ["caja", "--force-desktop", "--no-default-window"]],
                        ["desktop", "dock"],
                        packages={"marco": "marco", "mate-panel": "mate-panel", "caja": "caja",
                                  "/usr/share/glib-2.0/schemas/org.mate.peripherals-mouse."
                                  "gschema.xml": "mate-settings-daemon-common"}),
    # MATE's panel is started by the case, on the case's bus, to host vesko's item itself.
    "mate-tray": DesktopKind("marco with its compositor, mate-panel started later", "MATE",
                             ["marco", "--replace", "--composite"],
                             packages={"marco": "marco", "mate-panel": "mate-panel",
                                       "/usr/share/glib-2.0/schemas/org.mate.peripherals-mouse."
                                       "gschema.xml": "mate-settings-daemon-common"}),
    "i3": DesktopKind("i3", "i3", ["i3", "-c", os.path.join(HERE, "i3.config")],
                      packages={"i3": "i3-wm"}),
    "i3-bar": DesktopKind("i3 with i3bar", "i3", ["i3", "-c", os.path.join(HERE, "i3-bar.config")],
                          ready=["dock"], packages={"i3": "i3-wm"}),
}


def scene_shares(image, step=16):
    """(black, bare wallpaper colour, warm) shares of an image's sample points. Warm is the
    demo scene's dunes and dusk horizon: red well above blue."""
    return (image.share(lambda p: max(p) <= 8, step),
            image.share(lambda p: x11.near(p, WALLPAPER_RGB), step),
            image.share(lambda p: p[0] >= 110 and p[0] >= p[2] + 40, step))


def shows_scene(image, step=16):
    black, bare, warm = scene_shares(image, step)
    return black <= 0.2 and bare <= 0.6 and warm >= 0.1


class Failure(Exception):
    """A case's expectation did not hold; the message says which."""


def set_subreaper():
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


# ---------------------------------------------------------------------------------------------
# Processes


def proc_stat(pid):
    """The fields of /proc/PID/stat after the command name (the state first), or None when the
    process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rindex(")") + 2:].split()


def cpu_ticks(pids):
    """{pid: user and system time in clock ticks} for the processes that can still be read."""
    ticks = {}
    for pid in pids:
        fields = proc_stat(pid)
        if fields is not None:
            ticks[pid] = int(fields[11]) + int(fields[12])
    return ticks


def cpu_seconds(pids):
    """User and system time of the processes that can still be read, in seconds."""
    return sum(cpu_ticks(pids).values()) / os.sysconf("SC_CLK_TCK")


def thread_use(pids):
    """{(pid, thread id): (nanoseconds on a CPU, context switches)} for every thread of the
    processes that can still be read: finer than clock ticks, and the switches count the
    wake-ups."""
    use = {}
    for pid in pids:
        try:
            threads = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in threads:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    ran = int(f.read().split()[0])
                switches = 0
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                            switches += int(line.split()[1])
            except (OSError, ValueError, IndexError):
                continue
            use[(pid, tid)] = (ran, switches)
    return use


def use_between(before, after):
    """(CPU seconds, context switches) of the threads between two thread_use readings; a
    thread that began meanwhile counts from nothing, one that ended counts for nothing."""
    ran = switches = 0
    for key, (end_ran, end_switches) in after.items():
        start_ran, start_switches = before.get(key, (0, 0))
        ran += end_ran - start_ran
        switches += end_switches - start_switches
    return ran / 1e9, switches


def process_table():
    """{pid: (parent pid, executable name, state)} for every process that can be read."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode("utf-8", "replace")
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        name = os.path.basename(argv0) if argv0 else stat[stat.index("(") + 1:stat.rindex(")")]
        table[int(entry)] = (int(fields[1]), name, fields[0])
    return table


def descendants(pid, table=None):
    """The living descendants of pid as {pid: executable name}."""
    table = table if table is not None else process_table()
    children = {}
    for child, (parent, _, _) in table.items():
        children.setdefault(parent, []).append(child)
    found, todo = {}, list(children.get(pid, []))
    while todo:
        p = todo.pop()
        if table[p][2] != "Z":
            found[p] = table[p][1]
        todo.extend(children.get(p, []))
    return found


def end_process_group(proc, grace=3.0):
    """Ends a process started in its own session, and its group: politely, then for sure."""
    if proc.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue


def end_descendants():
    """Kills whatever still runs below this process (orphans reparented to us included)."""
    for _ in range(3):
        left = descendants(os.getpid())
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.2)
        reap()


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


# ---------------------------------------------------------------------------------------------
# Waiting


class Clock:
    """Bounded waits that keep the GLib main context running, so that the objects this process
    exports on D-Bus (the tray) answer while a case waits."""

    def __init__(self, deadline):
        self.deadline = deadline
        self.context = GLib.MainContext.default()

    def pump(self, seconds=0.0):
        end = time.monotonic() + seconds
        while True:
            while self.context.iteration(False):
                pass
            if time.monotonic() >= end:
                return
            time.sleep(min(0.01, max(0.0, end - time.monotonic())))

    def wait(self, condition, timeout, what, detail=None):
        """Returns condition()'s first true value; fails after timeout seconds."""
        timeout = min(timeout, LONGEST_WAIT)
        end = time.monotonic() + timeout
        if end > self.deadline:
            end = self.deadline
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() >= end:
                if time.monotonic() >= self.deadline:
                    raise Failure(f"the run's time was up while waiting for {what}")
                more = f"\n{detail()}" if detail else ""
                raise Failure(f"waited {timeout:.0f} s for {what}{more}")
            self.pump(0.02)


# ---------------------------------------------------------------------------------------------
# The log


STAMP = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:Z|[+-]\d\d:\d\d)) (.*)$")


class Log:
    """The application's log file, read afresh at every look."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def messages(self):
        """The messages of the lines, without their time stamps. A line without a well-formed
        stamp is kept whole, so that a check of its text fails visibly."""
        out = []
        for line in self.lines():
            m = STAMP.match(line)
            out.append(m.group(2) if m else line)
        return out

    def mark(self):
        return len(self.lines())

    def badly_stamped(self):
        return [line for line in self.lines() if not STAMP.match(line)]

    def find(self, match, since=0):
        """The index of the first message from `since` on that equals match (a text) or that
        match (a compiled pattern) matches; None when there is none."""
        for i, message in enumerate(self.messages()[since:], start=since):
            if (match.search(message) if isinstance(match, re.Pattern) else message == match):
                return i
        return None

    def tail(self, count=25):
        lines = self.lines()[-count:]
        return "log tail:\n  " + "\n  ".join(lines) if lines else "the log is empty"


# ---------------------------------------------------------------------------------------------
# The application


class Bundle:
    def __init__(self, path):
        self.path = os.path.realpath(path)
        self.executable = os.path.join(self.path, "Contents", "Linux", "vesko")
        with open(os.path.join(self.path, "Contents", "Info.plist"), "rb") as f:
            self.info = plistlib.load(f)

    @property
    def name(self):
        value = self.info.get("CFBundleDisplayName")
        return value if isinstance(value, str) else "Vesko"

    @property
    def version(self):
        value = self.info.get("CFBundleShortVersionString")
        return value if isinstance(value, str) else ""

    @property
    def views(self):
        """The camera views the bundle declares, as (name, title) pairs in order."""
        declared = self.info.get("VeskoSceneViews")
        if not isinstance(declared, list):
            return []
        return [(v.get("name"), v.get("title")) for v in declared if isinstance(v, dict)]

    def copy_to(self, folder):
        target = os.path.join(folder, os.path.basename(self.path))
        shutil.copytree(self.path, target, symlinks=True)
        return Bundle(target)


class App:
    """One running copy of vesko, started in its own process group."""

    def __init__(self, session, argv, bundle, label):
        self.session = session
        self.bundle = bundle
        self.label = label
        self.out = os.path.join(session.artifacts, f"{label}.out")
        self.started = time.monotonic()
        self.atLogin = time.monotonic() < 180.0
        self.proc = subprocess.Popen(argv, env=session.app_env(), stdin=subprocess.DEVNULL,
                                     stdout=open(self.out, "wb"), stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.pid = self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def output_tail(self, count=15):
        try:
            with open(self.out, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()[-count:]
        except OSError:
            lines = []
        return f"{self.label}'s output:\n  " + "\n  ".join(lines)

    def wait_exit(self, timeout, what=None):
        clock = self.session.clock
        clock.wait(lambda: not self.running(), timeout, what or f"{self.label} to exit",
                   self.session.log.tail)
        return self.proc.returncode

    def tree(self):
        return descendants(self.pid)

    def processes(self):
        """{pid: executable name} of the application and every process below it."""
        return {self.pid: "vesko", **self.tree()}

    def web_processes(self):
        return sorted(p for p, name in self.tree().items() if name == "WebKitWebProcess")

    def windows(self):
        screen = self.session.screen
        return [w for w in screen.windows_of(self.pid) if screen.mapped(w)]

    def wallpaper_window(self):
        """The mapped window of this process that covers the whole screen."""
        screen = self.session.screen
        for w in self.windows():
            g = screen.geometry(w)
            if g and g[2] >= SCREEN[0] and g[3] >= SCREEN[1]:
                return w
        return None

    def stop(self):
        end_process_group(self.proc)


class ScreenSaver:
    """The desktop's screen saver on the session bus: it owns org.freedesktop.ScreenSaver and
    announces each change with ActiveChanged, as screen savers do when the screens blank."""

    NAME = "org.freedesktop.ScreenSaver"
    PATH = "/org/freedesktop/ScreenSaver"
    XML = """
    <node>
      <interface name="org.freedesktop.ScreenSaver">
        <method name="GetActive"><arg name="active" type="b" direction="out"/></method>
        <signal name="ActiveChanged"><arg name="active" type="b"/></signal>
      </interface>
    </node>
    """

    def __init__(self, bus):
        self.bus = bus
        self.active = False
        info = Gio.DBusNodeInfo.new_for_xml(self.XML).interfaces[0]
        self.registration = bus.register_object(self.PATH, info, self.on_call, None, None)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", (self.NAME, 4)),
                      GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(b)", (self.active,)))

    def set_active(self, active):
        self.active = active
        self.bus.emit_signal(None, self.PATH, self.NAME, "ActiveChanged",
                             GLib.Variant("(b)", (active,)))

    def close(self):
        self.bus.unregister_object(self.registration)


class Session:
    """The inside of one run: the buses, the screen, the tray, the log, the applications."""

    def __init__(self, args, clock):
        self.args = args
        self.clock = clock
        self.bundle = Bundle(args.bundle)
        self.artifacts = args.artifacts
        self.home = os.environ["HOME"]
        self.screen = self.open_screen()
        self.session_bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.system_bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
        self.tray = tray_host.TrayHost(self.session_bus)
        self.screen_saver = ScreenSaver(self.session_bus)
        self.log = Log(os.path.join(os.environ["XDG_STATE_HOME"], "Vesko.log"))
        self.apps = []
        self.counters = []
        self.accessibility = False
        self.closed = False
        self.bad_endings = []

    def open_screen(self):
        return x11.Screen(os.environ["DISPLAY"])

    # The stand-ins on the system bus.
    def system(self, method, signature, *args):
        self.system_bus.call_sync("app.vesko.DesktopTest", "/app/vesko/DesktopTest",
                                  "app.vesko.DesktopTest", method,
                                  GLib.Variant(signature, args), None, Gio.DBusCallFlags.NONE,
                                  5000, None)

    def activatable_names(self):
        reply = self.session_bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "ListActivatableNames", None,
                                           GLib.VariantType("(as)"), Gio.DBusCallFlags.NONE,
                                           5000, None)
        return reply.unpack()[0]

    def app_env(self):
        env = dict(os.environ)
        if not self.accessibility:
            env["NO_AT_BRIDGE"] = "1"
        return env

    @property
    def defaults_path(self):
        return os.path.join(os.environ["XDG_CONFIG_HOME"], BUNDLE_ID, "defaults.ini")

    @property
    def autostart_path(self):
        return os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", BUNDLE_ID + ".desktop")

    def write_defaults(self, values):
        keys = GLib.KeyFile()
        for key, value in values.items():
            group = DEFAULTS_GROUPS[type(value)]
            if isinstance(value, bool):
                keys.set_boolean(group, key, value)
            else:
                keys.set_string(group, key, value)
        os.makedirs(os.path.dirname(self.defaults_path), exist_ok=True)
        keys.save_to_file(self.defaults_path)

    def default(self, key):
        """The stored value of a default as text (GKeyFile's own form), or None."""
        keys = GLib.KeyFile()
        try:
            keys.load_from_file(self.defaults_path, GLib.KeyFileFlags.NONE)
        except GLib.Error:
            return None
        for group in keys.get_groups()[0]:
            try:
                return keys.get_value(group, key)
            except GLib.Error:
                continue
        return None

    def launch(self, bundle=None, argv=None, label=None):
        bundle = bundle or self.bundle
        label = label or f"vesko-{len(self.apps) + 1}"
        app = App(self, argv or [bundle.executable], bundle, label)
        self.apps.append(app)
        return app

    def frame_counter(self, wid):
        counter = x11.FrameCounter(os.environ["DISPLAY"], wid)
        self.counters.append(counter)
        return counter

    def screenshot(self, name):
        image = self.screen.screenshot()
        image.save_png(os.path.join(self.artifacts, name + ".png"))
        return image

    def note(self, text):
        """A line for the reader of the test's output."""
        print(f"  {text}", flush=True)

    def cpu_share(self, app, seconds=3.0):
        """The cores the application's whole process tree (its web processes too) used over
        the next `seconds`."""
        return cpu_share(self, [app.pid] + list(app.tree()), seconds)

    # GLib's reports of broken calls (a CRITICAL is a failed precondition, a GObject WARNING
    # an object used after it was freed); g_error aborts the process and shows otherwise.
    TROUBLE = re.compile(r"-CRITICAL \*\*|GLib-GObject-WARNING \*\*")

    def troubles(self):
        found = []
        for app in self.apps:
            try:
                with open(app.out, encoding="utf-8", errors="replace") as f:
                    found += [f"{app.label}: {line.strip()}" for line in f
                              if self.TROUBLE.search(line)]
            except OSError:
                continue
        return found

    def close(self):
        if self.closed:
            return
        self.closed = True
        for counter in self.counters:
            counter.close()
        # What ends a session ends the wallpaper: SIGTERM, which it must take as a quit. A copy
        # a case stopped on purpose cannot, and is not judged.
        table = process_table()
        for app in reversed(self.apps):
            running = app.running()
            held = running and table.get(app.pid, (0, "", ""))[2] == "T"
            app.stop()
            if running and not held and app.proc.returncode != 0:
                self.bad_endings.append(f"{app.label} ended with status {app.proc.returncode} at SIGTERM")
        self.tray.close()
        self.screen_saver.close()
        end_descendants()
        try:
            shutil.copy(self.log.path, os.path.join(self.artifacts, "Vesko.log"))
        except OSError:
            pass


# ---------------------------------------------------------------------------------------------
# What the cases share: starting a copy and waiting for it, the log, the tray menu, the frames,
# the stacking, the welcome notice, and a web server of their own

START_TIMEOUT = 45.0  # from process start to the page's first rate, on a loaded machine
EVENT_TIMEOUT = 15.0  # from a desktop event to the log line that answers it
# A change of power source is noticed at the latest at the next 15-second re-evaluation.
POWER_SOURCE_TIMEOUT = 25.0
EXIT_TIMEOUT = 15.0


def _found(index):
    # Index 0 is a real find; shift by one so that it counts as true.
    return None if index is None else index + 1


def expect_line(s, match, since, timeout=EVENT_TIMEOUT, what=None, app=None):
    """Waits for a log message from index `since` on; returns its index. With `app`, fails at
    once when that copy exits first."""
    label = what or (match.pattern if isinstance(match, re.Pattern) else repr(match))

    def found():
        index = s.log.find(match, since)
        if index is None and app is not None and not app.running():
            raise Failure(f"{app.label} exited with status {app.proc.returncode} while waiting "
                          f"for the log line {label}\n{app.output_tail()}\n{s.log.tail()}")
        return _found(index)

    return s.clock.wait(found, timeout, f"the log line {label}", s.log.tail) - 1


def launch_line(app, bundle=None, view="shot"):
    bundle = bundle or app.bundle
    login = "true" if app.atLogin else "false"
    return f"launch {bundle.version} from {bundle.path} view {view} paused false login {login}"


def start(s, bundle=None, notice=False, argv=None, label=None):
    """Starts a copy and waits until its page draws at its first rate (60: the stand-ins report
    mains power and the balanced profile). Unless `notice`, the welcome notice is turned off
    beforehand, as a user who ticked its box would have it."""
    if not notice:
        s.write_defaults({"skipOnNote": True})
    mark = s.log.mark()
    app = s.launch(bundle, argv=argv, label=label)
    if argv is None:
        expect_line(s, launch_line(app), mark, START_TIMEOUT, app=app)
    else:
        expect_line(s, re.compile("^launch "), mark, START_TIMEOUT, app=app)
    settle(s, app, mark)
    return app


def settle(s, app, mark):
    """Waits for a started copy's page to be drawing at rate 60 and for its start to be over.

    The window's first mapping already runs the governor, so a "rate 60" can come before the
    page has loaded; the finished load sends the rate once more. The start is over when the
    page draws and the log has been quiet for a second."""
    expect_line(s, "rate 60", mark, START_TIMEOUT, app=app)
    app.window = s.clock.wait(app.wallpaper_window, EVENT_TIMEOUT,
                              f"a mapped {SCREEN[0]}x{SCREEN[1]} window of "
                              f"process {app.pid}")
    app.frames = s.frame_counter(app.window)
    s.clock.wait(lambda: app.frames.frames_since(time.monotonic() - 1.0) >= 3, START_TIMEOUT,
                 f"{app.label}'s page to draw", s.log.tail)
    start_is_over(s, mark)
    messages = s.log.messages()[mark:]
    rates = [m for m in messages if m.startswith("rate ")]
    if set(rates) != {"rate 60"}:
        raise Failure(f"the start logged the rates {rates}, not only rate 60")


def start_is_over(s, mark):
    """Waits for the log to be quiet for a second after a start whose lines begin at `mark`,
    and fails if the entry page did not load."""
    quiet = {"lines": s.log.mark(), "since": time.monotonic()}

    def log_quiet():
        lines = s.log.mark()
        if lines != quiet["lines"]:
            quiet.update(lines=lines, since=time.monotonic())
        return time.monotonic() - quiet["since"] >= 1.0

    s.clock.wait(log_quiet, EVENT_TIMEOUT, "the log to settle after the start", s.log.tail)
    failed = [m for m in s.log.messages()[mark:] if m.startswith("load failed")]
    if failed:
        raise Failure(f"the entry page failed to load: {failed}")


def case_table():
    """An empty table of cases for run(), and the decorator that fills it: @case registers the
    function below it under its own name, @case(*details) with what the script's run needs to
    know of it (the desktop or the compositor it runs on, their clients)."""
    cases = {}

    def case(*details):
        if len(details) == 1 and callable(details[0]):
            cases[details[0].__name__] = (details[0], ())
            return details[0]

        def register(function):
            cases[function.__name__] = (function, details)
            return function
        return register
    return cases, case


def tray_item(s, app):
    return s.clock.wait(lambda: s.tray.item_of(app.pid), EVENT_TIMEOUT,
                        f"a tray icon registered by process {app.pid}")


def menu_labels(item):
    entries = item.read_menu()
    item.close_menu()
    return entries


def entry(entries, label):
    for e in entries:
        if e.get("label") == label:
            return e
    raise Failure(f"no menu entry {label!r} in {[e.get('label') for e in entries]}")


def checked(item, label):
    entries = item.read_menu()
    item.close_menu()
    return entry(entries, label).get("toggle-state") == 1


def draws(s, app, what, seconds=2.0, at_least=5):
    """The page keeps drawing: at least a few repaints reach the screen."""
    start = time.monotonic()
    s.clock.pump(seconds)
    frames = app.frames.frames_since(start)
    if frames < at_least:
        raise Failure(f"{what}: the page drew {frames} frames in {seconds:.0f} s")
    return frames


def still(s, app, what, pause=1.0, seconds=2.0):
    """The page has stopped drawing: after a moment to settle, at most one stray repaint."""
    s.clock.pump(pause)
    start = time.monotonic()
    s.clock.pump(seconds)
    frames = app.frames.frames_since(start)
    if frames > 1:
        raise Failure(f"{what}: the page still drew {frames} frames in {seconds:.0f} s")


def check_shows_page(image, what):
    """The screenshot shows the scene across the screen, not an empty root, a black window or
    the bare wallpaper colour that lies under the page."""
    if (image.width, image.height) != SCREEN[:2]:
        raise Failure(f"{what}: the screenshot is {image.width}x{image.height}")
    black, bare, warmth = scene_shares(image)
    if not shows_scene(image):
        raise Failure(f"{what}: the screen does not show the scene ({black:.0%} black, "
                      f"{bare:.0%} bare wallpaper colour, {warmth:.0%} sand and horizon)")
    return warmth


def stack_index(s, wid):
    """The window's place in what the X server stacks (the wallpaper is not managed, so the
    window manager's own list leaves it out)."""
    order = s.screen.real_stacking()
    return order.index(wid) if wid in order else None


def lifted_over(s, app, cover):
    return lifted_over_ids(s, app.window, cover)


def lifted_over_ids(s, upper, lower):
    a, b = stack_index(s, upper), stack_index(s, lower)
    return a is not None and b is not None and a > b


def cpu_share(s, pids, seconds=3.0):
    """The share of one core that the processes (a pid, or a list) used over the next few
    seconds."""
    pids = [pids] if isinstance(pids, int) else list(pids)
    first, start = cpu_seconds(pids), time.monotonic()
    s.clock.pump(seconds)
    return (cpu_seconds(pids) - first) / (time.monotonic() - start)


def other_windows(app):
    return [w for w in app.windows() if w != app.window]


def past_login_launches(s):
    """Within three minutes of boot every start counts as a login launch, which shows no notice:
    waits until the machine has been up longer."""
    if time.monotonic() < 185:
        s.note("waiting until the machine has been up for three minutes")
        s.clock.pump(185 - time.monotonic())


class Notice:
    def __init__(self, dialog):
        self.dialog = dialog
        self.nodes = []
        self._walk(dialog, 0)

    def _walk(self, node, depth):
        if node is None or depth > 12:
            return
        self.nodes.append(node)
        for i in range(node.get_child_count()):
            self._walk(node.get_child_at_index(i), depth + 1)

    def texts(self):
        return [n.get_name() for n in self.nodes if n.get_role_name() == "label"]

    def find(self, role, name):
        for n in self.nodes:
            if n.get_role_name() == role and n.get_name() == name:
                return n
        return None

    def press(self, role, name):
        node = self.find(role, name)
        if node is None:
            raise Failure(f"the notice has no {role} {name!r}")
        node.do_action(0)


def find_notice(s, app, message):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is None or application.get_process_id() != app.pid:
            continue
        for j in range(application.get_child_count()):
            window = application.get_child_at_index(j)
            if window is None or window.get_role_name() not in ("alert", "dialog"):
                continue
            notice = Notice(window)
            if message in notice.texts():
                return notice
    return None


class FeedServer:
    """A static HTTP server on 127.0.0.1 and a port of its own, for the life of the case."""

    def __init__(self, folder, certificate=None):
        """With `certificate` (a PEM file holding the key and the certificate), over TLS."""
        import functools
        import http.server
        import threading

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.timeout = 5
        self.scheme = "http"
        if certificate:
            import ssl
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
            self.scheme = "https"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return f"{self.scheme}://127.0.0.1:{self.httpd.server_address[1]}/{name}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# A page that knows nothing of the rates: it animates with requestAnimationFrame and CSS, keeps
# a worker busy and runs a timer, all on its own.
BUSY_PAGE = """<!doctype html>
<html><head><style>
body { margin: 0; height: 100vh; display: flex; align-items: center; justify-content: center; }
.spin { width: 300px; height: 300px; background: #204080; animation: turn 1s linear infinite; }
@keyframes turn { to { transform: rotate(360deg); } }
</style></head><body><div class="spin"></div><canvas id="strip" width="400" height="80"></canvas><script>
new Worker(URL.createObjectURL(new Blob(["for (;;) {}"])));
const strip = document.getElementById("strip").getContext("2d");
const frame = t => {
  strip.fillStyle = `hsl(${t / 5 % 360}, 80%, 50%)`;
  strip.fillRect(0, 0, 400, 80);
  const until = performance.now() + 4; while (performance.now() < until) {}
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
setInterval(() => { const until = performance.now() + 3; while (performance.now() < until) {} }, 10);
</script></body></html>
"""


def install_scene(s, name, title, page, files=()):
    """A scene folder without camera views, installed with nimbrel-pack."""
    import json
    folder = os.path.join(s.home, "made", name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "scene.json"), "w") as f:
        json.dump({"name": name, "title": title}, f)
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(page)
    for path in files:
        shutil.copy(path, folder)
    tool = os.path.join(os.path.dirname(s.bundle.path), "bin", "nimbrel-pack")
    done = subprocess.run([tool, "install", folder], capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"nimbrel-pack install {name}: status {done.returncode}\n{done.stdout}{done.stderr}")


def start_with_scene(s, name, argv=None, label=None):
    """Starts a copy that shows the stored scene `name` and waits until it draws at rate 60."""
    s.write_defaults({"skipOnNote": True, "wallpaperScene": name})
    mark = s.log.mark()
    app = s.launch(argv=argv, label=label)
    expect_line(s, f"scene {name}", mark, START_TIMEOUT, app=app)
    settle(s, app, mark)
    return app


# A page that paints the screen in the colour of the last rate it was told, and that can keep a
# core busy on its own, whatever it is told, when it is asked to (?busy).
SIGNAL_PAGE = """<!doctype html>
<html><head><style>html, body { margin: 0; height: 100%; background: #808080; }</style></head>
<body><script>
const colours = { 60: "#00c000", 30: "#0000c0", 0: "#c00000" };
window.nimbrelRate = rate => { document.body.style.background = colours[rate] || "#808080"; };
if (location.search.includes("busy")) {
  const spin = () => { const t = performance.now(); while (performance.now() - t < 6) {} requestAnimationFrame(spin); };
  requestAnimationFrame(spin);
  setInterval(() => { const t = performance.now(); while (performance.now() - t < 4) {} }, 10);
}
</script></body></html>
"""


SIGNAL_COLOURS = {"60": (0, 192, 0), "0": (192, 0, 0)}


# ---------------------------------------------------------------------------------------------
# The outside: the desktop


class Desktop:
    def __init__(self, artifacts, kind=None):
        self.artifacts = artifacts
        self.kind = kind or DESKTOPS["openbox"]
        self.root = tempfile.mkdtemp(prefix="vesko-desktop-")
        self.procs = []
        self.env = None
        self.display = None
        self.xserver = None

    def _start(self, label, argv, pass_fds=(), to_terminal=False, env=None):
        out = None if to_terminal else open(os.path.join(self.artifacts, f"{label}.out"), "wb")
        proc = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=None if to_terminal else subprocess.STDOUT,
                                start_new_session=True, pass_fds=pass_fds)
        self.procs.append((label, proc))
        return proc

    def _read_line(self, fd, proc, what, timeout=20.0):
        data = b""
        end = time.monotonic() + timeout
        while b"\n" not in data:
            if proc.poll() is not None:
                raise Failure(f"{what} exited with status {proc.returncode} before it was ready")
            left = end - time.monotonic()
            if left <= 0:
                raise Failure(f"waited {timeout:.0f} s for {what} to be ready")
            readable, _, _ = select.select([fd], [], [], min(left, 0.1))
            if readable:
                chunk = os.read(fd, 256)
                if not chunk:
                    raise Failure(f"{what} closed its output before it was ready")
                data += chunk
        return data.decode().strip()

    def _bus(self, label, what, argv):
        """Starts a dbus-daemon with `argv` and returns the address it prints."""
        read_end, write_end = os.pipe()
        bus = self._start(label, ["dbus-daemon", "--nofork", f"--print-address={write_end}"]
                          + argv, pass_fds=(write_end,))
        os.close(write_end)
        address = self._read_line(read_end, bus, what)
        os.close(read_end)
        return address

    def _system_bus(self):
        """The private system bus, where the stand-ins own their names."""
        return self._bus("system-bus", "the system bus", [
            "--config-file", os.path.join(HERE, "system-bus.conf"),
            f"--address=unix:path={os.path.join(self.root, 'system_bus_socket')}"])

    def _services(self):
        """The stand-ins for the system services, on the system bus of `self.env`."""
        read_end, write_end = os.pipe()
        services = subprocess.Popen([sys.executable, os.path.join(HERE, "system_services.py")],
                                    env=self.env, stdin=subprocess.DEVNULL, stdout=write_end,
                                    stderr=open(os.path.join(self.artifacts,
                                                             "system-services.out"), "wb"),
                                    start_new_session=True)
        os.close(write_end)
        self.procs.append(("system-services", services))
        if self._read_line(read_end, services, "the system service stand-ins") != "ready":
            raise Failure("the system service stand-ins did not start")

    def private_environment(self, session_type, also_drop=()):
        """The environment of a session of its own: a fresh home with every XDG_*_HOME and the
        runtime folder inside the case's folder, and nothing of the caller's display, buses or
        toolkit settings (nor the variables that start with `also_drop`)."""
        home = os.path.join(self.root, "home")
        runtime = os.path.join(self.root, "runtime")
        dirs = {
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_RUNTIME_DIR": runtime,
        }
        for path in dirs.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        dropped = ("XDG_", "DBUS_", "WAYLAND_", "GDK_", "GTK_", "WEBKIT_") + tuple(also_drop)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(dropped) and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        env.update(dirs)
        env.update({
            "XDG_SESSION_ID": SESSION_ID,
            "XDG_SESSION_TYPE": session_type,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        return env

    def start(self):
        env = self.private_environment("x11")
        env.update({"XDG_CURRENT_DESKTOP": self.kind.current, "GDK_BACKEND": "x11"})
        self.env = env

        read_end, write_end = os.pipe()
        w, h, depth = SCREEN
        xvfb = self._start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                    f"{w}x{h}x{depth}", "-nolisten", "tcp", "-noreset"],
                           pass_fds=(write_end,))
        os.close(write_end)
        self.xserver = xvfb
        number = self._read_line(read_end, xvfb, "Xvfb")
        os.close(read_end)
        self.display = f":{number}"
        env["DISPLAY"] = self.display

        screen = x11.Screen(self.display)
        size, got_depth = screen.size, screen.depth
        if size != (w, h) or got_depth != depth:
            raise Failure(f"Xvfb gave a {size[0]}x{size[1]}x{got_depth} screen")
        # The desktop's own programs, the window manager first, run on a session bus of their
        # own: the case's session bus stays the stand-in tray's.
        address = self._bus("desktop-bus", "the desktop programs' session bus", ["--session"])
        self.desktop_env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=address)
        wm_name = self.kind.wm[0]
        wm = self._start(wm_name, self.kind.wm, env=self.desktop_env)
        end = time.monotonic() + 20
        while not screen.window_manager_ready():
            if wm.poll() is not None or time.monotonic() > end:
                raise Failure(f"{wm_name} did not take over the screen")
            time.sleep(0.05)
        if self.kind.programs:
            self._start_desktop_programs(screen)
        screen.close()

        env["DBUS_SYSTEM_BUS_ADDRESS"] = self._system_bus()
        self._services()

    def _start_desktop_programs(self, screen):
        """The desktop's own programs, on the desktop's session bus."""
        env = self.desktop_env
        for name, text in self.kind.settings.items():
            path = os.path.join(env["XDG_CONFIG_HOME"], name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        folder = os.path.join(env["HOME"], "Desktop")
        for name in self.kind.desktop_files:
            os.makedirs(folder, exist_ok=True)
            if "." in name:
                open(os.path.join(folder, name), "w").close()
            else:
                os.makedirs(os.path.join(folder, name), exist_ok=True)
        procs = [self._start(argv[0], argv, env=env) for argv in self.kind.programs]
        end = time.monotonic() + 40

        def shown():
            found = set()
            for w in screen.clients():
                if not screen.mapped(w):
                    continue
                for t in screen.types(w):
                    found.add(t.replace("_NET_WM_WINDOW_TYPE_", "").lower())
            return found

        while not set(self.kind.ready) <= shown():
            dead = [argv[0] for argv, p in zip(self.kind.programs, procs) if p.poll() is not None]
            if dead or time.monotonic() > end:
                raise Failure(f"{self.kind.name}: {', '.join(dead) or 'the desktop'} did not "
                              f"show its {' and '.join(self.kind.ready)} windows "
                              f"(shown: {sorted(shown())})")
            time.sleep(0.1)
        # Desktop windows paint their background once mapped; a moment lets them settle.
        time.sleep(1.5)

    def run_inside(self, argv, timeout):
        proc = self._start("session", ["dbus-run-session", "--"] + argv, to_terminal=True)
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            end_process_group(proc)
            raise Failure(f"the case did not end within {timeout:.0f} s")

    def stop(self):
        for _, proc in reversed(self.procs):
            end_process_group(proc)
        end_descendants()
        shutil.rmtree(self.root, ignore_errors=True)


def missing_tools(kind=None):
    tools = dict(TOOLS, **(kind.packages if kind else {}))
    # A tool is a program on PATH, or a file that a package installs (named by its full path).
    return [package for tool, package in tools.items()
            if not (os.path.exists(tool) if tool.startswith("/") else shutil.which(tool))]


def run(cases, description=None, add_arguments=None):
    """The command line of a desktop script. `cases` maps a case name to a function that takes
    a Session, or to that function and its details as case_table() keeps them (the first, the
    name of the desktop in DESKTOPS that it runs on; openbox alone where it names none);
    `add_arguments(parser)` may add the script's own options, which the case finds in
    session.args."""
    cases = {name: value if isinstance(value, tuple) else (value, ())
             for name, value in cases.items()}
    parser = argparse.ArgumentParser(description=description,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", help="the built Vesko.app folder")
    parser.add_argument("--artifacts", help="folder for screenshots, logs and output",
                        default=os.path.join(os.getcwd(), "desktop-artifacts"))
    parser.add_argument("--deadline", type=float, default=170.0,
                        help="seconds the whole run may take")
    parser.add_argument("--list", action="store_true", help="list the cases")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--deadline-at", type=float, help=argparse.SUPPRESS)
    parser.add_argument("--xserver-pid", type=int, help=argparse.SUPPRESS)
    if add_arguments:
        add_arguments(parser)
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        for name in cases:
            print(name)
        return 0
    if args.case is None and len(cases) == 1:
        args.case = next(iter(cases))
    if args.case not in cases:
        parser.error(f"name one case of: {', '.join(cases)}")
    args.artifacts = os.path.join(os.path.abspath(args.artifacts), args.case)
    function, details = cases[args.case]
    args.desktop = DESKTOPS[details[0] if details else "openbox"]
    if args.inside:
        return inside(function, args)
    return outside(args)


def outside(args):
    started = time.monotonic()
    if not args.bundle:
        print("FAIL: no --bundle given", file=sys.stderr)
        return 1
    executable = os.path.join(args.bundle, "Contents", "Linux", "vesko")
    if not os.access(executable, os.X_OK):
        print(f"FAIL: there is no application at {executable}: the vesko and vesko_bundle "
              "targets were not built (are the GTK 3 and WebKitGTK 4.1 development packages "
              "installed? see scripts/install-deps.sh)", file=sys.stderr)
        return 1
    missing = missing_tools(args.desktop)
    if missing:
        print(f"FAIL: the desktop tests need these Debian packages: {' '.join(missing)}",
              file=sys.stderr)
        return 1
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    set_subreaper()
    desktop = Desktop(args.artifacts, args.desktop)
    return run_desktop(desktop, args, started, sys.argv[1:],
                       lambda: ["--xserver-pid", str(desktop.xserver.pid)])


def run_desktop(desktop, args, started, arguments, more_arguments=lambda: []):
    """Starts `desktop`, runs the case inside it (this script again, with `arguments`, which name
    the same artifacts folder, and what `more_arguments` says once the desktop runs), stops the
    desktop and says how the case went; the case's exit status."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    try:
        desktop.start()
        deadline_at = time.time() + args.deadline - (time.monotonic() - started) - 10
        inner = [sys.executable, os.path.abspath(sys.argv[0])] + arguments + [
            "--inside", "--deadline-at", str(deadline_at)] + more_arguments()
        status = desktop.run_inside(inner, timeout=deadline_at - time.time() + 8)
    except Failure as failure:
        print(f"FAIL {args.case}: {failure}", file=sys.stderr)
        status = 1
    finally:
        desktop.stop()
    print(f"{args.case}: {'passed' if status == 0 else 'FAILED'} in "
          f"{time.monotonic() - started:.1f} s; screenshots and logs in {args.artifacts}",
          flush=True)
    return status


def inside(case, args, session_class=None):
    """Runs one case on the desktop that `outside` started, in a session of `session_class`
    (a Session by default), and checks what every case must leave behind."""
    sys.path.insert(0, HERE)
    set_subreaper()
    deadline = time.monotonic() + (args.deadline_at - time.time())
    clock = Clock(deadline)
    session = None
    try:
        session = (session_class or Session)(args, clock)
        case(session)
        bad = session.log.badly_stamped()
        if bad:
            raise Failure(f"log lines without a well-formed time stamp: {bad[:3]}")
        # Stopping is part of the case: a teardown that trips GLib's checks, or an end by any
        # status but 0, is a fault too.
        session.close()
        if session.bad_endings:
            raise Failure("; ".join(session.bad_endings))
        troubles = session.troubles()
        if troubles:
            raise Failure("vesko reported programming errors:\n  " + "\n  ".join(troubles))
        return 0
    except Failure as failure:
        print(f"FAIL {args.case}: {failure}", file=sys.stderr, flush=True)
        return 1
    except Exception:
        traceback.print_exc()
        return 2
    finally:
        if session is not None:
            session.close()
