"""Wayland desktops for the end-to-end tests, beside harness.py's X desktop.

- sway: sway on wlroots' headless backend, one 1920x1080 output, optionally with waybar (a
  panel along the top, reserving its height, on its own bottom layer or on the top layer) and
  swaybg (a still background of one colour on the background layer), screenshots through grim;
- mutter: GNOME's compositor as a headless Wayland display server with no layer shell, the
  desktop of a GNOME session without its shell; with XWayland, or without ("no-x11").

One run is, as in harness.py, an outside and an inside. The outside starts a private system bus
with the stand-ins, a private session bus, the compositor and its clients; the inside is the case,
on that session bus with the stand-in tray. Compositors refuse to run as root and users do not
run them so: started as root, the whole run first gives itself the unprivileged user nobody.
nobody may not reach the clone (root's home, and any folder made by mktemp, is open to its
owner only), so the run then works from a staging folder of its own that nobody owns: a copy of
the bundle and of this folder's scripts, and its artifacts, which are copied back to the
case's artifacts folder and the staging folder removed when the run ends.
"""

import argparse
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

import harness
import x11
from harness import Failure

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = harness.SCREEN
UNPRIVILEGED = "nobody"
# The colours of the other clients, far from any colour of the scene.
SWAYBG_RGB = (255, 0, 255)
WAYBAR_RGB = (32, 208, 32)
WAYBAR_HEIGHT = 34
COVER_RGB = (255, 255, 255)

TOOLS = {
    "sway": {"sway": "sway", "swaymsg": "sway", "grim": "grim", "waybar": "waybar",
             "swaybg": "swaybg", "setpriv": "util-linux"},
    "mutter": {"mutter": "mutter", "Xwayland": "xwayland", "setpriv": "util-linux"},
    "kwin": {"kwin_wayland": "kwin-wayland", "Xvfb": "xvfb", "waybar": "waybar", "kbuildsycoca5": "libkf5service-bin",
             "setpriv": "util-linux"},
    "gnome-shell": {"gnome-shell": "gnome-shell", "Xwayland": "xwayland",
                    "gnome-extensions": "gnome-shell", "setpriv": "util-linux"},
}
# The wallpaper's GNOME Shell extension, as the bundle carries it.
SHELL_EXTENSION = "wallpaper-cover@app.vesko"
COMMON_TOOLS = {"dbus-daemon": "dbus-daemon"}

# A plain GTK window of one colour, the user's work: `cover.py [fullscreen|maximized]`.
COVER = r"""
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk
GLib.set_prgname("cover")
window = Gtk.Window(title="cover")
css = Gtk.CssProvider()
css.load_from_data(b"window { background: #ffffff; }")
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, 800)
window.connect("destroy", Gtk.main_quit)
window.set_default_size(800, 600)
if "fullscreen" in sys.argv:
    window.fullscreen()
if "maximized" in sys.argv:
    window.maximize()
window.show_all()
Gtk.main()
"""


def share_of(image, colour, area=None, tolerance=12):
    """The share of the sample points of `area` (all of the image by default) near `colour`."""
    x, y, w, h = area or (0, 0, image.width, image.height)
    points = [image.pixel(px, py) for py in range(y + 2, y + h, 8) for px in range(x + 2, x + w, 8)]
    return sum(1 for p in points if x11.near(p, colour, tolerance)) / max(1, len(points))


def image_from_ppm(data):
    """An x11.Image from a binary PPM (P6, 8 bits)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure(f"the screenshot is not an 8-bit PPM ({fields})")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise Failure("the screenshot is cut short")
    return x11.Image(width, height, pixels)


def scene_pixel(p):
    """A point of the drawn scene: none of the other clients' colours, nor black."""
    return (max(p) > 8 and not x11.near(p, SWAYBG_RGB, 40) and not x11.near(p, WAYBAR_RGB, 40)
            and not x11.near(p, COVER_RGB, 10))


# ---------------------------------------------------------------------------------------------
# The outside


class WaylandDesktop(harness.Desktop):
    def __init__(self, artifacts, compositor, clients, bundle=None):
        super().__init__(artifacts)
        self.compositor = compositor
        self.clients = clients
        self.bundle = bundle

    def start(self):
        env = self.private_environment("wayland", also_drop=("WLR_", "SWAYSOCK"))
        runtime = env["XDG_RUNTIME_DIR"]
        self.env = env
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self._system_bus()
        env["DBUS_SESSION_BUS_ADDRESS"] = self._bus("session-bus", "the session bus", [
            "--session", f"--address=unix:path={os.path.join(runtime, 'bus')}"])
        self._services()
        if self.compositor == "sway":
            self._start_sway()
        elif self.compositor == "gnome-shell":
            self._start_gnome_shell()
        elif self.compositor == "kwin":
            self._start_kwin()
        else:
            self._start_mutter()

    def _wait_for(self, proc, what, condition, timeout=30.0):
        end = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if proc.poll() is not None:
                raise Failure(f"{what} exited with status {proc.returncode}")
            if time.monotonic() > end:
                raise Failure(f"waited {timeout:.0f} s for {what}")
            time.sleep(0.05)

    def _start_sway(self):
        env, runtime = self.env, self.env["XDG_RUNTIME_DIR"]
        w, h, _ = SCREEN
        lines = [f"output HEADLESS-1 resolution {w}x{h} position 0 0",
                 "default_border none", "default_floating_border none", "xwayland disable",
                 "focus_follows_mouse no"]
        if "swaybg" in self.clients:
            lines[0] += " bg #%02x%02x%02x solid_color" % SWAYBG_RGB
        waybar = [c for c in self.clients if c.startswith("waybar")]
        if waybar:
            config = os.path.join(self.root, "waybar.json")
            style = os.path.join(self.root, "waybar.css")
            with open(config, "w") as f:
                # No tray module: the stand-in tray is the session's tray host. "waybar" keeps
                # waybar's own layer, the bottom one (the same as the wallpaper's at rest);
                # "waybar-top" puts it on the top layer.
                layer = '"layer": "top", ' if waybar[0] == "waybar-top" else ""
                f.write('{%s"position": "top", "height": %d, '
                        '"modules-left": ["sway/workspaces"], "modules-right": ["clock"]}'
                        % (layer, WAYBAR_HEIGHT))
            with open(style, "w") as f:
                f.write("* { min-height: 0; } window#waybar { background: #%02x%02x%02x; }"
                        % WAYBAR_RGB)
            lines.append(f"exec waybar -c {config} -s {style} > "
                         f"{os.path.join(self.artifacts, 'waybar.out')} 2>&1")
        config = os.path.join(self.root, "sway.conf")
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        env.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                    "WLR_RENDERER": "pixman", "XDG_CURRENT_DESKTOP": "sway"})
        sway = self._start("sway", ["sway", "-c", config])
        self.xserver = sway

        def sockets():
            names = os.listdir(runtime)
            display = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (display[0], ipc[0]) if display and ipc else None

        display, ipc = self._wait_for(sway, "sway to open its sockets", sockets)
        env["WAYLAND_DISPLAY"] = display
        env["SWAYSOCK"] = os.path.join(runtime, ipc)
        self._wait_for(sway, "sway to answer", lambda: subprocess.run(
            ["swaymsg", "-t", "get_outputs"], env=env, capture_output=True).returncode == 0)
        for var in ("WLR_BACKENDS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER"):
            del env[var]

    def _start_mutter(self):
        env = self.env
        w, h, _ = SCREEN
        # mutter hands its displays to the command it starts; that command passes them on.
        report = os.path.join(self.root, "mutter.env")
        env["XDG_CURRENT_DESKTOP"] = "GNOME"
        x11_option = ["--no-x11"] if "no-x11" in self.clients else []
        mutter = self._start("mutter", [
            "mutter", "--wayland", "--headless", "--virtual-monitor", f"{w}x{h}"] + x11_option + [
            "--",
            "sh", "-c", f'env > "{report}.tmp" && mv "{report}.tmp" "{report}" && exec sleep 100000'])
        self.xserver = mutter
        self._wait_for(mutter, "mutter to start its session", lambda: os.path.exists(report),
                       timeout=45.0)
        with open(report) as f:
            given = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        for var in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY"):
            if var in given:
                env[var] = given[var]
        if "WAYLAND_DISPLAY" not in env or ("DISPLAY" not in env) != bool(x11_option):
            raise Failure(f"mutter gave the displays {sorted(v for v in given if 'DISPLAY' in v)}")

    def _start_kwin(self):
        """KWin on Wayland, with its X11 backend: its output is a window on an Xvfb of its own,
        whose screen is the composited screen. KWin's executable carries a file capability that
        an unprivileged user in a container may not take on, so a plain copy of it runs; and
        waybar as the panel, on the top layer."""
        env, runtime = self.env, self.env["XDG_RUNTIME_DIR"]
        w, h, depth = SCREEN
        read_end, write_end = os.pipe()
        xvfb = self._start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                    f"{w}x{h}x{depth}", "-nolisten", "tcp", "-noreset"],
                           pass_fds=(write_end,))
        os.close(write_end)
        number = self._read_line(read_end, xvfb, "Xvfb")
        os.close(read_end)
        env["VESKO_TEST_SCREEN"] = f":{number}"
        copy = os.path.join(self.root, "kwin")
        os.makedirs(copy)
        shutil.copy(shutil.which("kwin_wayland"), copy)
        env["XDG_CURRENT_DESKTOP"] = "KDE"
        if "entry" in self.clients:
            # The user's desktop entry of the wallpaper, with the key of the installed one that
            # lets KWin show it its windows; KWin finds it in KDE's service cache.
            applications = os.path.join(env["XDG_DATA_HOME"], "applications")
            os.makedirs(applications, exist_ok=True)
            executable = os.path.join(os.path.realpath(self.bundle), "Contents", "Linux", "vesko")
            with open(os.path.join(applications, "app.vesko.wallpaper.desktop"), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Vesko\n"
                        f'Exec="{executable}"\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n')
            subprocess.run(["kbuildsycoca5"], env=env, capture_output=True, timeout=60)
        kwin = self._start("kwin", [os.path.join(copy, "kwin_wayland"), "--x11-display", f":{number}",
                                    "--width", str(w), "--height", str(h), "--no-lockscreen",
                                    "--socket", "wayland-kwin"])
        self.xserver = kwin
        self._wait_for(kwin, "KWin to open its socket", lambda: os.path.exists(os.path.join(runtime, "wayland-kwin")))
        env["WAYLAND_DISPLAY"] = "wayland-kwin"
        config = os.path.join(self.root, "waybar.json")
        style = os.path.join(self.root, "waybar.css")
        with open(config, "w") as f:
            f.write('{"layer": "top", "position": "top", "height": %d, "modules-right": ["clock"]}'
                    % WAYBAR_HEIGHT)
        with open(style, "w") as f:
            f.write("* { min-height: 0; } window#waybar { background: #%02x%02x%02x; }" % WAYBAR_RGB)
        self._start("waybar", ["waybar", "-c", config, "-s", style])
        screen = x11.Screen(env["VESKO_TEST_SCREEN"])
        try:
            self._wait_for(kwin, "waybar to show on KWin's screen", lambda: share_of(
                screen.screenshot(), WAYBAR_RGB, (0, 0, w, WAYBAR_HEIGHT), 40) > 0.8, timeout=30.0)
        finally:
            screen.close()

    def _start_gnome_shell(self):
        """GNOME Shell, headless, on the stand-in system services, with XWayland and the bundle's
        extension installed for the user (and turned on with the client "extension")."""
        env, runtime = self.env, self.env["XDG_RUNTIME_DIR"]
        w, h, _ = SCREEN
        extensions = os.path.join(env["XDG_DATA_HOME"], "gnome-shell", "extensions")
        os.makedirs(extensions, exist_ok=True)
        shutil.copytree(os.path.join(self.bundle, "Contents", "Resources", "gnome-shell", "extensions",
                                     SHELL_EXTENSION), os.path.join(extensions, SHELL_EXTENSION))
        # The shell's settings in a key file, so that no dconf is needed to turn the extension on.
        settings = os.path.join(env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        enabled = f"'{SHELL_EXTENSION}'" if "extension" in self.clients else ""
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write(f"[org/gnome/shell]\nenabled-extensions=[{enabled}]\n")
        env.update({"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME",
                    "XDG_SESSION_TYPE": "wayland"})
        shell = self._start("gnome-shell", ["gnome-shell", "--wayland", "--headless",
                                            "--virtual-monitor", f"{w}x{h}"])
        self.xserver = shell

        def displays():
            # The cookie is for any display; the shell's own output names its X11 display.
            names = os.listdir(runtime)
            wayland = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            auth = [n for n in names if n.startswith(".mutter-Xwaylandauth.")]
            with open(os.path.join(self.artifacts, "gnome-shell.out"), errors="replace") as f:
                number = re.search(r"Using public X11 display :(\d+)", f.read())
            if not wayland or not auth or not number:
                return None
            return wayland[0], os.path.join(runtime, auth[0]), number.group(1)

        display, auth, number = self._wait_for(shell, "GNOME Shell to open its displays", displays,
                                               timeout=60.0)
        env.update({"WAYLAND_DISPLAY": display, "XAUTHORITY": auth, "DISPLAY": f":{number}"})
        self._wait_for(shell, "GNOME Shell to take its bus name", lambda: subprocess.run(
            ["gdbus", "introspect", "--session", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell"],
            env=env, capture_output=True).returncode == 0, timeout=60.0)

    def run_inside(self, argv, timeout):
        proc = self._start("session", argv, to_terminal=True)
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            harness.end_process_group(proc)
            raise Failure(f"the case did not end within {timeout:.0f} s")


# ---------------------------------------------------------------------------------------------
# The inside


class WaylandSession(harness.Session):
    """harness.Session on a Wayland desktop: the same buses, tray, screen saver, log and
    applications; screenshots and windows from the compositor."""

    def __init__(self, args, clock):
        super().__init__(args, clock)
        self.compositor = args.compositor
        self.covers = []

    def open_screen(self):
        """XWayland's screen, where the desktop has one."""
        return x11.Screen(os.environ["DISPLAY"]) if "DISPLAY" in os.environ else None

    def window_image(self, wid, name):
        """What an X window holds, on XWayland, where the root window holds nothing."""
        from Xlib import X
        w, h, _ = SCREEN
        reply = self.screen.d.create_resource_object("window", wid).get_image(
            0, 0, w, h, X.ZPixmap, 0xFFFFFFFF)
        image = x11.Image.from_bgrx(w, h, reply.data)
        image.save_png(os.path.join(self.artifacts, name + ".png"))
        return image

    def screenshot(self, name):
        if self.compositor == "gnome-shell":
            return self._shell_screenshot(name)
        if self.compositor == "kwin":
            screen = x11.Screen(os.environ["VESKO_TEST_SCREEN"])
            try:
                image = screen.screenshot()
            finally:
                screen.close()
            image.save_png(os.path.join(self.artifacts, name + ".png"))
            return image
        if self.compositor != "sway":
            raise Failure(f"{self.compositor} offers no screenshots to its clients")
        shot = subprocess.run(["grim", "-t", "ppm", "-"], capture_output=True, timeout=20)
        if shot.returncode != 0:
            raise Failure(f"grim failed: {shot.stderr.decode(errors='replace').strip()}")
        image = image_from_ppm(shot.stdout)
        image.save_png(os.path.join(self.artifacts, name + ".png"))
        return image

    def _shell_screenshot(self, name):
        """The composited screen, from GNOME Shell's Screenshot interface, which answers only the
        owners of a few names: this session takes the screenshot tool's."""
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf
        if not getattr(self, "_screenshot_name", None):
            self._screenshot_name = Gio.bus_own_name_on_connection(
                self.session_bus, "org.gnome.Screenshot", Gio.BusNameOwnerFlags.NONE, None, None)
            self.clock.wait(lambda: self._owns("org.gnome.Screenshot"), 10.0,
                            "the screenshot tool's bus name")
        path = os.path.join(self.artifacts, name + ".png")
        reply = self.session_bus.call_sync(
            "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
            "Screenshot", GLib.Variant("(bbs)", (False, False, path)), GLib.VariantType("(bs)"),
            Gio.DBusCallFlags.NONE, 20000, None)
        if not reply.unpack()[0]:
            raise Failure("GNOME Shell took no screenshot")
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
        channels, data = pixbuf.get_n_channels(), pixbuf.get_pixels()
        rgb = bytearray(width * height * 3)
        for y in range(height):
            row = data[y * stride:y * stride + width * channels]
            line = rgb[y * width * 3:(y + 1) * width * 3]
            for c in range(3):
                line[c::3] = row[c::channels]
            rgb[y * width * 3:(y + 1) * width * 3] = line
        return x11.Image(width, height, rgb)

    def leave_overview(self):
        """Leaves GNOME Shell's overview, where a session starts, for the desktop, as the user
        would; waits until it has."""
        def left():
            self.session_bus.call_sync(
                "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))),
                None, Gio.DBusCallFlags.NONE, 5000, None)
            self.clock.pump(1.0)
            reply = self.session_bus.call_sync(
                "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")), GLib.VariantType("(v)"),
                Gio.DBusCallFlags.NONE, 5000, None)
            return not reply.unpack()[0]
        self.clock.wait(left, 20.0, "GNOME Shell to leave its overview")

    def _owns(self, bus_name):
        reply = self.session_bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
            GLib.Variant("(s)", (bus_name,)), GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0] == self.session_bus.get_unique_name()

    def sway(self, *command, kind=None):
        argv = ["swaymsg"] + (["-t", kind] if kind else []) + list(command)
        done = subprocess.run(argv, capture_output=True, timeout=10)
        if done.returncode != 0:
            raise Failure(f"{' '.join(argv)}: {done.stdout.decode()} {done.stderr.decode()}")
        return done.stdout.decode()

    def open_cover(self, *how, label="cover"):
        """A GTK window of one colour, the user's work, on the compositor's own protocol."""
        env = dict(os.environ, NO_AT_BRIDGE="1")
        # On mutter the user's work that stacks with the wallpaper is on X11 as well.
        env["GDK_BACKEND"] = "x11" if self.compositor == "mutter" else "wayland"
        out = open(os.path.join(self.artifacts, f"{label}.out"), "wb")
        proc = subprocess.Popen([sys.executable, "-c", COVER] + list(how), env=env,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self.covers.append(proc)
        return proc

    def close_cover(self, proc):
        harness.end_process_group(proc)

    def close(self):
        if not self.closed:
            for proc in self.covers:
                harness.end_process_group(proc)
            if self.screen is not None:
                self.screen.close()
        super().close()


def start(s, argv=None):
    """Starts vesko without its welcome notice; returns once the page draws at rate 60 and the
    log has been quiet for a second."""
    s.write_defaults({"skipOnNote": True})
    mark = s.log.mark()
    app = s.launch(argv=argv)
    harness.expect_line(s, harness.launch_line(app), mark, harness.START_TIMEOUT, app=app)
    harness.expect_line(s, "rate 60", mark, harness.START_TIMEOUT, app=app)
    harness.start_is_over(s, mark)
    return app


# ---------------------------------------------------------------------------------------------
# The command line


# @case(compositor, *clients) registers the function below it with the compositor it runs on
# and the clients that compositor starts.
case_table = harness.case_table


def run(cases):
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", help="the built Vesko.app folder")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "desktop-artifacts"))
    parser.add_argument("--deadline", type=float, default=170.0)
    parser.add_argument("--list", action="store_true", help="list the cases")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--unprivileged", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--deadline-at", type=float, help=argparse.SUPPRESS)
    parser.add_argument("--compositor", help=argparse.SUPPRESS)
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        for name in cases:
            print(name)
        return 0
    if args.case not in cases:
        parser.error(f"name one case of: {', '.join(cases)}")
    function, (compositor, *clients) = cases[args.case]
    args.compositor = compositor
    case_artifacts = os.path.join(os.path.abspath(args.artifacts), args.case)
    if args.inside:
        args.artifacts = case_artifacts
        return inside(function, args)
    started = time.monotonic()
    if not args.unprivileged:
        if not args.bundle or not os.access(
                os.path.join(args.bundle, "Contents", "Linux", "vesko"), os.X_OK):
            print(f"FAIL: there is no application in {args.bundle}: the vesko and vesko_bundle "
                  "targets were not built", file=sys.stderr)
            return 1
        tools = dict(COMMON_TOOLS, **TOOLS[compositor])
        missing = sorted({p for tool, p in tools.items() if shutil.which(tool) is None})
        if missing:
            print(f"FAIL: this case needs these Debian packages: {' '.join(missing)}",
                  file=sys.stderr)
            return 1
        shutil.rmtree(case_artifacts, ignore_errors=True)
        os.makedirs(case_artifacts)
        if os.geteuid() == 0:
            return run_unprivileged(args, case_artifacts)
    else:
        unreachable = [path for path in (os.path.join(args.bundle, "Contents", "Linux", "vesko"),
                                         os.path.abspath(sys.argv[0]), args.artifacts)
                       if not os.access(path, os.R_OK)]
        if unreachable:
            print(f"FAIL: the user {UNPRIVILEGED} cannot reach {', '.join(unreachable)}: every "
                  "folder above them must be open to others", file=sys.stderr)
            return 1
    args.artifacts = case_artifacts
    return outside(args, compositor, clients, started)


def copy_kit(bundle, kit, bundle_copy, script=os.path.join(HERE, "wayland_test.py")):
    """Copies these scripts, and `script`, which runs the cases, where it lies elsewhere (a
    benchmark), to `kit` and the bundle to `bundle_copy`; returns the copy of `script`."""
    shutil.copytree(HERE, kit, ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copytree(bundle, bundle_copy, symlinks=True)
    if os.path.dirname(script) != HERE:
        shutil.copy(script, kit)
    return os.path.join(kit, os.path.basename(script))


def copy_back(made, artifacts):
    """What a run left in `made`, added to `artifacts`."""
    if os.path.isdir(made):
        shutil.copytree(made, artifacts, dirs_exist_ok=True, symlinks=True)


def run_unprivileged(args, case_artifacts):
    """Runs this case again as the user nobody, from a staging folder that it owns."""
    user = pwd.getpwnam(UNPRIVILEGED)
    stage = tempfile.mkdtemp(prefix="vesko-wayland-")
    try:
        bundle = os.path.join(stage, os.path.basename(os.path.normpath(args.bundle)))
        artifacts = os.path.join(stage, "artifacts")
        script = copy_kit(args.bundle, os.path.join(stage, "kit"), bundle, os.path.abspath(sys.argv[0]))
        os.makedirs(os.path.join(artifacts, args.case))
        for folder, folders, files in os.walk(stage):
            for name in [folder] + [os.path.join(folder, f) for f in folders + files]:
                os.chown(name, user.pw_uid, user.pw_gid, follow_symlinks=False)
        argv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
                sys.executable, script,
                "--bundle", bundle, "--artifacts", artifacts, "--deadline", str(args.deadline),
                args.case, "--unprivileged"]
        return subprocess.call(argv)
    finally:
        copy_back(os.path.join(stage, "artifacts", args.case), case_artifacts)
        shutil.rmtree(stage, ignore_errors=True)


def outside(args, compositor, clients, started):
    harness.set_subreaper()
    desktop = WaylandDesktop(args.artifacts, compositor, clients, args.bundle)
    return harness.run_desktop(desktop, args, started,
                               [a for a in sys.argv[1:] if a != "--unprivileged"])


def inside(case, args):
    return harness.inside(case, args, WaylandSession)
