#!/usr/bin/python3
"""End-to-end cases of the vesko application on Wayland desktops (see wayland.py).

    wayland_test.py --bundle BUILD/Vesko.app [--artifacts DIR] CASE
    wayland_test.py --list

sway with waybar and swaybg, and mutter as a headless Wayland compositor, run as the
unprivileged user nobody when started as root. Each case checks from outside the program: the
log, screenshots, the compositor's own account of its windows and the CPU time of the process
tree.
"""

import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import harness
    import wayland
    from harness import EVENT_TIMEOUT, entry, expect_line, find_notice, menu_labels
    from harness import FeedServer, SIGNAL_COLOURS, SIGNAL_PAGE, past_login_launches, tray_item
    from wayland import share_of, start
    from harness import Failure
except ImportError as missing:
    sys.exit(f"FAIL: {missing}: the desktop tests need Debian's python3-gi, gir1.2-glib-2.0 and "
             "python3-xlib, run by /usr/bin/python3")

# Below this share of one core the page counts as stopped: the web process idles, the main
# process wakes for the 15-second tick and the bus now and then.
IDLE_CORES = 0.1
SWAY_LOG = ("sway tells where its windows lie: the wallpaper counts as covered while the focused "
            "window on its screen is maximized or fullscreen, or while the windows of the workspace "
            "on its screen leave none of it bare")
TOPLEVEL_LOG = ("the compositor lists its windows but not where they lie nor which workspace "
                "shows them: the wallpaper counts as covered while the focused window on its "
                "screen is maximized or fullscreen")
NOWHERE_LOG = ("this Wayland compositor offers no layer shell and the session no X11 display; "
               "the wallpaper is an ordinary window and cannot lie below the desktop")
XWAYLAND_LOG = ("this Wayland compositor offers no layer shell; the wallpaper is an X11 desktop "
                "window through XWayland, and windows of Wayland programs over it are not seen, "
                "so they do not pause it")

CASES, case = wayland.case_table()


def scene_share(image, area):
    x, y, w, h = area
    points = [image.pixel(px, py) for py in range(y + 2, y + h, 8) for px in range(x + 2, x + w, 8)]
    return sum(1 for p in points if wayland.scene_pixel(p)) / max(1, len(points))


def fills(image, area):
    """The scene fills `area` and draws the dunes there; above it lies only the panel."""
    return scene_share(image, area) >= 0.98 and image_shows_dunes(image, area)


def shows_scene(s, name, area, what):
    """A screenshot in which the scene fills `area`; returns it."""
    def drawn():
        image = s.screenshot(name)
        return image if fills(image, area) else None

    return s.clock.wait(drawn, EVENT_TIMEOUT, f"the scene to fill {area} {what}",
                        lambda: f"{scene_share(s.screenshot(name), area):.0%} of {area} shows "
                        "the scene")


def image_shows_dunes(image, area):
    x, y, w, h = area
    warm = [image.pixel(px, py) for py in range(y + 8, y + h, 24) for px in range(x + 8, x + w, 24)]
    share = sum(1 for p in warm if p[0] >= 110 and p[0] >= p[2] + 40) / max(1, len(warm))
    return share >= 0.1


def moving(s, area, what):
    """Two screenshots half a second apart differ inside `area`: the page draws."""
    first = s.screenshot("moving-a")
    s.clock.pump(0.5)
    second = s.screenshot("moving-b")
    x, y, w, h = area
    for py in range(y + 4, y + h, 8):
        for px in range(x + 4, x + w, 8):
            if first.pixel(px, py) != second.pixel(px, py):
                return
    raise Failure(f"{what}: the scene did not change in half a second")


def shared_buffers(app):
    """The shared memory that vesko has mapped, by the name it was made with: the inodes of each."""
    found = {}
    with open(f"/proc/{app.pid}/maps") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 6 and fields[5].startswith("/memfd:"):
                found.setdefault(fields[5][len("/memfd:"):], set()).add(fields[4])
    return found


def frames_from_own_buffers(s, app):
    """While the scene draws, its frames come from at most three buffers of vesko's own, the same
    ones throughout, and GTK makes no new buffer for a frame (as it would each frame on a
    compositor that reads its buffers in place). Returns how many buffers it uses."""
    before = shared_buffers(app)
    s.clock.pump(2.0)
    after = shared_buffers(app)
    own = after.get("vesko-frame", set())
    if not own or len(own) > 3 or before.get("vesko-frame") != own:
        raise Failure(f"over two seconds of drawing the frames' buffers went from {before} to {after}, not "
                      "the same one to three buffers of vesko's own")
    if before.get("gdk-wayland") != after.get("gdk-wayland"):
        raise Failure(f"GTK made new buffers while the scene drew: {before} became {after}")
    return len(own)


def below_panel():
    w, h, _ = harness.SCREEN
    return (0, wayland.WAYBAR_HEIGHT, w, h - wayland.WAYBAR_HEIGHT)


def panel_shown(image, what):
    w, _, _ = harness.SCREEN
    if share_of(image, wayland.WAYBAR_RGB, (0, 0, w, wayland.WAYBAR_HEIGHT), 40) < 0.8:
        raise Failure(f"{what}: waybar is not shown along the top")


def sway_views(s):
    """The app ids of the windows sway shows on the visible workspace."""
    import json

    def walk(node, out):
        if node.get("app_id") is not None or node.get("window") is not None:
            out.append((node.get("app_id"), node.get("visible"), node.get("fullscreen_mode")))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child, out)
        return out

    return walk(json.loads(s.sway(kind="get_tree")), [])


def cover_mapped(s, fullscreen=False):
    def mapped():
        return any(app_id == "cover" and visible and (mode == 1 or not fullscreen)
                   for app_id, visible, mode in sway_views(s))
    s.clock.wait(mapped, EVENT_TIMEOUT, "sway to show the covering window",
                 lambda: f"sway shows {sway_views(s)}")


# ---------------------------------------------------------------------------------------------
# Cases


@case("sway", "swaybg", "waybar")
def sway_panel_and_background(s):
    """On sway with swaybg and waybar (on its own layer, the bottom one, as the wallpaper's):
    the scene lies above swaybg's background and beside waybar, everywhere but the panel's zone,
    drawn from a few buffers of vesko's own that sway's pixman renderer gives back; a normal (tiled) window hides it and, as sway's
    IPC tells that it fills the workspace, stops the page; a peek shows it above that window for
    about four seconds, in the same place and still below waybar, drawing, and it goes back below
    the window and stops again."""
    app = start(s)
    # One line says what the wallpaper goes by.
    if s.log.find(SWAY_LOG) is None or s.log.find(TOPLEVEL_LOG) is not None:
        raise Failure(f"the log does not say once what sway tells of its windows\n"
                      f"{s.log.tail()}")
    area = below_panel()
    rest = shows_scene(s, "launch", area, "above swaybg and below waybar")
    panel_shown(rest, "at rest")
    if share_of(rest, wayland.SWAYBG_RGB, tolerance=40) > 0.0:
        raise Failure("swaybg's background shows beside the scene")
    moving(s, area, "at rest")
    buffers = frames_from_own_buffers(s, app)
    drawing = s.cpu_share(app)

    mark = s.log.mark()
    cover = s.open_cover()
    cover_mapped(s)
    s.clock.wait(lambda: share_of(s.screenshot("covered"), wayland.COVER_RGB, area) > 0.95,
                 EVENT_TIMEOUT, "the tiled window to hide the scene")
    expect_line(s, "rate 0 (not on screen)", mark,
                what="'rate 0 (not on screen)' under a tiled window that fills the workspace")
    s.clock.pump(1.0)
    hidden = s.cpu_share(app)
    if hidden > IDLE_CORES:
        raise Failure(f"under a tiled window vesko still used {hidden:.2f} cores "
                      f"(drawing: {drawing:.2f})")

    mark = s.log.mark()
    tray_item(s, app).click("Show Wallpaper")
    clicked = time.monotonic()
    lifted = shows_scene(s, "peek", area, "during the peek")
    seen = time.monotonic() - clicked
    panel_shown(lifted, "during the peek")
    if time.monotonic() - clicked < 2.5 and not fills(s.screenshot("peek-later"), area):
        raise Failure("the peek ended after less than 2.5 s")
    s.clock.wait(lambda: share_of(s.screenshot("after-peek"), wayland.COVER_RGB, area) > 0.95,
                 10.0, "the scene to go back below the window")
    down = time.monotonic() - clicked
    rates = [m for m in s.log.messages()[mark:] if m.startswith("rate ")]
    if rates[:2] != ["rate 60", "rate 0 (not on screen)"]:
        raise Failure(f"a peek over the tiled window logged {rates}, not rate 60 and then "
                      "rate 0 (not on screen)")
    mark = s.log.mark()
    s.close_cover(cover)
    expect_line(s, "rate 60", mark, what="'rate 60' once the tiled window is closed")
    back = shows_scene(s, "uncovered", area, "once the window is closed")
    panel_shown(back, "once the window is closed")
    s.note(f"scene at {area}: above swaybg (none of its colour shows), beside waybar, from {buffers} "
           f"buffers of vesko's own; CPU "
           f"{drawing:.2f} cores at rate 60, {hidden:.2f} hidden by the tiled window; peek seen "
           f"{seen:.1f} s after the click, back below the window "
           f"{down:.1f} s after it")


@case("sway", "waybar-top")
def sway_fullscreen_and_tray(s):
    """On sway with waybar on the top layer: a fullscreen window brings "rate 0 (not on screen)" and the page
    stops costing CPU, but not once another workspace shows; closing it brings rate 60 back; pausing and resuming in the tray menu
    stop and restart the page."""
    app = start(s)
    area = below_panel()
    shows_scene(s, "launch", area, "at launch")
    drawing = s.cpu_share(app)

    mark = s.log.mark()
    cover = s.open_cover("fullscreen")
    cover_mapped(s, fullscreen=True)
    expect_line(s, "rate 0 (not on screen)", mark)
    s.clock.pump(1.0)
    covered = s.cpu_share(app)
    image = s.screenshot("fullscreen")
    if share_of(image, wayland.COVER_RGB) < 0.95:
        raise Failure("the fullscreen window does not fill the screen")
    if covered > IDLE_CORES:
        raise Failure(f"under a fullscreen window vesko still used {covered:.2f} cores "
                      f"(drawing: {drawing:.2f})")

    # The window list does not tell which workspace shows: a fullscreen window left behind on
    # another workspace must not stop the wallpaper in plain view.
    mark = s.log.mark()
    s.sway("workspace", "2")
    expect_line(s, "rate 60", mark, what="'rate 60' on an empty workspace")
    shows_scene(s, "other-workspace", area, "on an empty workspace")
    mark = s.log.mark()
    s.sway("workspace", "1")
    expect_line(s, "rate 0 (not on screen)", mark,
                what="'rate 0 (not on screen)' back on the fullscreen window's workspace")

    mark = s.log.mark()
    s.close_cover(cover)
    expect_line(s, "rate 60", mark)
    shows_scene(s, "uncovered", area, "once the fullscreen window is closed")
    moving(s, area, "once the fullscreen window is closed")

    item = tray_item(s, app)
    mark = s.log.mark()
    item.click("Pause Wallpaper")
    expect_line(s, "rate 0 (paused in menu)", mark)
    s.clock.pump(1.0)
    paused = s.cpu_share(app)
    if paused > IDLE_CORES:
        raise Failure(f"paused, vesko still used {paused:.2f} cores")
    entry(menu_labels(item), "Resume Wallpaper")
    mark = s.log.mark()
    item.click("Resume Wallpaper")
    expect_line(s, "rate 60", mark)
    moving(s, area, "resumed")
    s.note(f"CPU: {drawing:.2f} cores drawing, {covered:.2f} under a fullscreen window "
           f"({covered / drawing:.1%}), {paused:.2f} paused ({paused / drawing:.1%})")


@case("sway", "waybar-top")
def sway_web_page(s):
    """On sway, a web page as wallpaper (vesko --page) fills the layer surface below the panel,
    is told the rates, and paused it shows its last frame while the busy page stops costing:
    its web process is stopped."""
    server = FeedServer(os.path.join(s.home, "site"))
    with open(os.path.join(server.folder, "signal.html"), "w") as f:
        f.write(SIGNAL_PAGE)
    app = start(s, argv=[s.bundle.executable, "--page", server.url("signal.html?busy")])
    area = below_panel()

    def shows(rate, name):
        def drawn():
            image = s.screenshot(name)
            return image if share_of(image, SIGNAL_COLOURS[rate], area, 24) >= 0.98 else None
        return s.clock.wait(drawn, EVENT_TIMEOUT, f"the page's colour of rate {rate} below the panel",
                            lambda: f"{share_of(s.screenshot(name), SIGNAL_COLOURS[rate], area, 24):.0%}")

    panel_shown(shows("60", "page-60"), "with the page")
    running = s.cpu_share(app)
    item = tray_item(s, app)
    mark = s.log.mark()
    item.click("Pause Wallpaper")
    expect_line(s, "rate 0 (paused in menu)", mark)
    s.clock.pump(2.0)
    frozen = s.screenshot("page-paused")
    if max(share_of(frozen, colour, area, 24) for colour in SIGNAL_COLOURS.values()) < 0.98:
        raise Failure("paused, the screen does not show the page's last frame")
    paused = s.cpu_share(app)
    if paused > IDLE_CORES:
        raise Failure(f"paused, the busy page still used {paused:.2f} cores ({running:.2f} running)")
    states = {pid: harness.process_table()[pid][2] for pid in app.web_processes()}
    if not states or set(states.values()) != {"T"}:
        raise Failure(f"paused, the page's web processes are {states}, not stopped")
    item.click("Resume Wallpaper")
    shows("60", "page-resumed")
    server.close()
    s.note(f"busy page: {running:.2f} cores running, {paused:.3f} paused")


@case("sway", "waybar-top")
def sway_session_ends(s):
    """On sway, SIGINT ends the wallpaper as a quit, and so does the end of the compositor, as at
    the end of a session: status 0 each time, the compositor's end in the log."""
    app = start(s)
    os.kill(app.pid, signal.SIGINT)
    status = app.wait_exit(harness.EXIT_TIMEOUT, "vesko to end after SIGINT")
    if status != 0:
        raise Failure(f"after SIGINT vesko ended with status {status}")
    app = start(s)
    mark = s.log.mark()
    subprocess.run(["swaymsg", "exit"], capture_output=True, timeout=10)
    status = app.wait_exit(harness.EXIT_TIMEOUT, "vesko to end with the compositor")
    if status != 0:
        raise Failure(f"when the compositor went away vesko ended with status {status}\n{app.output_tail()}")
    expect_line(s, "the display went away; quitting", mark)


# GNOME Shell's top bar, over the top of the screen.
SHELL_TOP_BAR = 40


def shows_cover(s, name):
    """A screenshot in which the user's window (800x600) shows whole, or None."""
    image = s.screenshot(name)
    w, h, _ = harness.SCREEN
    return image if share_of(image, wayland.COVER_RGB) >= 0.9 * 800 * 600 / (w * h) else None


def window_over_scene(s, name, area):
    """A screenshot in which the user's window shows whole and the scene around it, or None."""
    image = shows_cover(s, name)
    return image if image and scene_share(image, area) >= 0.5 and image_shows_dunes(image, area) else None


def start_over_window(s, area):
    """Opens a window of the user's, then starts vesko; the window must stay whole over the scene
    that comes up around it. Returns (app, the window's process)."""
    cover = s.open_cover(label="cover-normal")
    s.clock.wait(lambda: shows_cover(s, "before"), EVENT_TIMEOUT, "the user's window before the start",
                 lambda: f"{share_of(s.screenshot('before-late'), wayland.COVER_RGB):.0%} of the screen is the window")
    app = start(s)
    s.clock.wait(lambda: window_over_scene(s, "launch", area), EVENT_TIMEOUT,
                 "the scene around the user's window, and the window whole over it",
                 lambda: f"{share_of(s.screenshot('launch-late'), wayland.COVER_RGB):.0%} of the screen is the "
                 f"window, {scene_share(s.screenshot('launch-late'), area):.0%} of {area} the scene")
    return app, cover


@case("gnome-shell")
def gnome_shell_wayland_windows(s):
    """On GNOME Shell on Wayland the wallpaper is an X11 desktop window through XWayland, shown
    below the top bar and below a Wayland window that the user opened before it, which a peek
    lifts it over for a while (judged by the shell's own screenshots). X11 sees no Wayland
    window; the shell tells its extension's readers. Without the extension on, the log says
    once how to turn it on; turned on while the wallpaper runs, a maximized or
    fullscreen Wayland window brings "rate 0 (not on screen)" and closing it rate 60 again, and
    a smaller window does not."""
    w, h, _ = harness.SCREEN
    area = (0, SHELL_TOP_BAR, w, h - SHELL_TOP_BAR)
    s.leave_overview()
    # A window of the user's, on Wayland, open before the start, stays over the scene; the peek
    # lifts the scene over it for four seconds and puts it back below.
    app, cover = start_over_window(s, area)
    tray_item(s, app).click("Show Wallpaper")
    peek_started = time.monotonic()
    s.clock.wait(lambda: share_of(s.screenshot("peek"), wayland.COVER_RGB) < 0.01, 3.0,
                 "the peek to show the scene over the user's window")
    if time.monotonic() - peek_started > 3.0:
        raise Failure("the peek showed too late")
    s.clock.wait(lambda: shows_cover(s, "after-peek"), 8.0, "the user's window to be over the scene after the peek")
    s.close_cover(cover)

    off = next((m for m in s.log.messages() if m.startswith("GNOME Shell shows no other program")), None)
    if off is None or wayland.SHELL_EXTENSION not in off:
        raise Failure(f"the log does not say how to turn the extension on: {s.log.messages()}")

    mark = s.log.mark()
    done = subprocess.run(["gnome-extensions", "enable", wayland.SHELL_EXTENSION], capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"gnome-extensions enable: {done.stdout}{done.stderr}")
    # GNOME Shell reads and starts a newly enabled extension on its main loop, which on a
    # loaded machine of two cores took longer than a desktop event's answer does.
    expect_line(s, re.compile(r"^GNOME Shell's extension \S+ says which screens"), mark, harness.START_TIMEOUT)

    states = []
    for how in ("maximized", "fullscreen"):
        mark = s.log.mark()
        cover = s.open_cover(how, label=f"cover-{how}")
        expect_line(s, "rate 0 (not on screen)", mark, what=f"'rate 0 (not on screen)' under a {how} Wayland window")
        s.clock.pump(1.0)
        states.append(f"{how} {s.cpu_share(app):.2f}")
        mark = s.log.mark()
        s.close_cover(cover)
        expect_line(s, "rate 60", mark, what=f"'rate 60' once the {how} window is closed")
    mark = s.log.mark()
    small = s.open_cover(label="cover-small")
    s.clock.pump(3.0)
    hidden = [m for m in s.log.messages()[mark:] if m.startswith("rate 0")]
    if hidden:
        raise Failure(f"a window that covers part of the screen paused the wallpaper: {hidden}")
    s.close_cover(small)
    counts = sum(1 for m in s.log.messages() if m.startswith("GNOME Shell shows no other program"))
    if counts != 1:
        raise Failure(f"the log says {counts} times that the extension is off")
    s.note(f"cores under a covering window: {', '.join(states)}")


@case("kwin")
def kwin_wayland_layer_surface(s):
    """On KWin on Wayland (its X11 backend, judged by the screen of its output) with waybar on
    the top layer: the scene lies on the background layer, below the panel and below a window
    that the user opened before it, drawn from buffers of vesko's own; a peek lifts it over the
    window, below the panel, and puts it back. KWin lists its windows only to programs that a
    desktop entry allows: a copy run from its folder writes one of its own, hidden from menus,
    so that a maximized window pauses it, and takes it away as it ends."""
    area = below_panel()
    app, cover = start_over_window(s, area)
    panel_shown(s.screenshot("launch-panel"), "at launch")
    buffers = frames_from_own_buffers(s, app)
    if "KWin lists its windows to this copy: the wallpaper counts as covered while the focused window is " \
            "maximized or fullscreen" not in s.log.messages():
        raise Failure(f"the log does not say that KWin lists its windows: {s.log.messages()}")
    entries = own_entries()
    if len(entries) != 1:
        raise Failure(f"the user's applications folder holds {entries}, not one entry of this copy's")

    tray_item(s, app).click("Show Wallpaper")
    s.clock.wait(lambda: share_of(s.screenshot("peek"), wayland.COVER_RGB) < 0.01, 3.0,
                 "the peek to show the scene over the user's window")
    panel_shown(s.screenshot("peek-panel"), "during the peek")
    s.clock.wait(lambda: shows_cover(s, "after-peek"), 8.0, "the user's window to be over the scene after the peek")
    s.close_cover(cover)
    s.note(f"{s.cpu_share(app):.2f} cores drawing, from {buffers} buffers of vesko's own")
    mark = s.log.mark()
    cover = s.open_cover("maximized", label="cover-maximized")
    expect_line(s, "rate 0 (not on screen)", mark, what="'rate 0 (not on screen)' under a maximized window")
    s.close_cover(cover)
    app.stop()
    if app.proc.returncode != 0 or own_entries():
        raise Failure(f"ended with status {app.proc.returncode}, vesko left {own_entries()} behind")


def own_entries():
    """The desktop entries in the user's applications folder but the installed one's."""
    folder = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    names = os.listdir(folder) if os.path.isdir(folder) else []
    return [n for n in names if n.startswith(harness.BUNDLE_ID) and n != harness.BUNDLE_ID + ".desktop"]


@case("kwin", "entry")
def kwin_wayland_windows_pause(s):
    """On KWin on Wayland with the wallpaper's desktop entry, which names KWin's window list among
    the interfaces it may use: a focused maximized or fullscreen window brings "rate 0 (not on
    screen)" and closing it rate 60 again; a smaller window does not."""
    app = start(s)
    if "KWin lists its windows to this copy: the wallpaper counts as covered while the focused window is " \
            "maximized or fullscreen" not in s.log.messages():
        raise Failure(f"the log does not say that KWin lists its windows: {s.log.messages()}")
    if own_entries():
        raise Failure(f"with the installed entry in place vesko wrote {own_entries()} as well")
    states = []
    for how in ("maximized", "fullscreen"):
        mark = s.log.mark()
        cover = s.open_cover(how, label=f"cover-{how}")
        expect_line(s, "rate 0 (not on screen)", mark, what=f"'rate 0 (not on screen)' under a {how} window")
        s.clock.pump(1.0)
        states.append(f"{how} {s.cpu_share(app):.2f}")
        mark = s.log.mark()
        s.close_cover(cover)
        expect_line(s, "rate 60", mark, what=f"'rate 60' once the {how} window is closed")
    mark = s.log.mark()
    small = s.open_cover(label="cover-small")
    shows_cover(s, "small")
    s.clock.pump(2.0)
    paused = [m for m in s.log.messages()[mark:] if m.startswith("rate 0")]
    if paused:
        raise Failure(f"a window that covers part of the screen paused the wallpaper: {paused}")
    s.close_cover(small)
    s.note(f"cores under a covering window: {', '.join(states)}")


@case("sway")
def sway_without_a_tray(s):
    """On sway with no panel at all nothing shows the tray icon, and there is no X11 tray to fall
    back to: the log says once that no tray shows it, and the port tries no X11 tray icon (which
    GTK refuses on Wayland with programming errors)."""
    past_login_launches(s)
    s.tray.close()
    app = start(s)
    line = "no tray on this desktop shows the status item; its menu appears once a panel with a tray runs"
    expect_line(s, line, 0, app=app)
    if s.log.messages().count(line) != 1:
        raise Failure(f"the log says {s.log.messages().count(line)} times that no tray shows the item")


@case("mutter")
def mutter_through_xwayland(s):
    """On mutter as a Wayland compositor (no layer shell) with XWayland: vesko says so and
    becomes an X11 desktop-type window that mutter manages (it paints unmanaged ones over every
    window) and that holds the scene, below a normal window opened after it, which stops the
    page; the peek lifts it over that window and puts it back where it was."""
    app = start(s)
    if s.log.find(XWAYLAND_LOG) is None:
        raise Failure(f"the log does not say that the wallpaper goes through XWayland\n"
                      f"{s.log.tail()}")
    window = s.clock.wait(app.wallpaper_window, EVENT_TIMEOUT,
                          f"a mapped {harness.SCREEN[0]}x{harness.SCREEN[1]} X11 window of "
                          f"process {app.pid}")
    if "_NET_WM_WINDOW_TYPE_DESKTOP" not in s.screen.types(window):
        raise Failure(f"the wallpaper window's types are {s.screen.types(window)}")
    if s.screen.override_redirect(window) or window not in s.screen.clients():
        raise Failure("the wallpaper window is not one that mutter manages")

    def holds_scene():
        return harness.shows_scene(s.window_image(window, "launch"))

    s.clock.wait(holds_scene, EVENT_TIMEOUT, "the wallpaper window to hold the scene",
                 lambda: "shares (black, bare wallpaper colour, sand and sky glow): "
                 f"{harness.scene_shares(s.window_image(window, 'launch'))}")

    covered_from = s.log.mark()
    cover = s.open_cover("maximized", label="cover")

    def cover_window():
        windows = [w for w in s.screen.windows_of(cover.pid) if s.screen.mapped(w)]
        return windows[0] if windows else None

    # The server's order of the top-level windows (frames stand for their clients).
    def order():
        stack = s.screen.real_stacking()
        c = cover_window()
        return (stack.index(window), stack.index(c)) if c in stack and window in stack else None

    s.clock.wait(lambda: order() and order()[0] < order()[1], EVENT_TIMEOUT,
                 "the wallpaper to lie below a normal window opened after it",
                 lambda: f"stacking {s.screen.real_stacking()}")
    expect_line(s, "rate 0 (not on screen)", covered_from, app=app,
                what="'rate 0 (not on screen)' under the maximized window")
    geometry = s.screen.geometry(window)

    # The peek lifts the wallpaper over the window for four seconds, where it was.
    mark = s.log.mark()
    tray_item(s, app).click("Show Wallpaper")
    s.clock.wait(lambda: order() and order()[0] > order()[1], EVENT_TIMEOUT,
                 "the peek to lift the wallpaper over the maximized window",
                 lambda: f"stacking {s.screen.real_stacking()}")
    lifted = s.screen.geometry(window)
    expect_line(s, "rate 60", mark, app=app, what="'rate 60' during the peek")
    s.clock.wait(lambda: order() and order()[0] < order()[1], 10.0,
                 "the wallpaper to go back below the window after the peek",
                 lambda: f"stacking {s.screen.real_stacking()}")
    if lifted != geometry or s.screen.geometry(window) != geometry:
        raise Failure(f"the peek moved the wallpaper: {geometry} at rest, {lifted} lifted, "
                      f"{s.screen.geometry(window)} after")
    s.note(f"the wallpaper is a managed X11 desktop window at the bottom of the stack "
           f"({s.screen.real_stacking()}), below the maximized window opened after it, which "
           f"stops it; the peek lifts it over that window at {geometry} and puts it back")


@case("mutter", "no-x11")
def mutter_without_xwayland(s):
    """On mutter without XWayland there is no way below the windows: vesko says so in its log
    and once to the user, in a notice read through the accessibility bus, and still plays, as
    an ordinary window."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.init()
    s.accessibility = True
    app = start(s)
    found = [m for m in s.log.messages() if "layer shell" in m]
    if found != [NOWHERE_LOG]:
        raise Failure(f"the log says {found}, not once {NOWHERE_LOG!r}")
    message = f"{s.bundle.name} cannot lie behind your windows"
    notice = s.clock.wait(lambda: find_notice(s, app, message), EVENT_TIMEOUT,
                          f"the notice {message!r}")
    texts = notice.texts()
    notice.press("push button", "OK")
    s.clock.wait(lambda: find_notice(s, app, message) is None, EVENT_TIMEOUT,
                 "the notice to close")
    s.clock.pump(2.0)
    if find_notice(s, app, message) is not None:
        raise Failure("the notice came back")
    if not app.running():
        raise Failure("vesko exited")
    s.note(f"the notice read {texts}")


if __name__ == "__main__":
    sys.exit(wayland.run(CASES))
