#!/usr/bin/python3
"""End-to-end cases of vesko on desktops as users run them: a window manager of their own,
with the desktop's icons and panels (see harness.DESKTOPS).

    desktops_test.py --bundle BUILD/Vesko.app [--artifacts DIR] CASE
    desktops_test.py --list

Each case judges the composited screen, as the user sees it: a window of the user's and the
panels keep their own pixels once the scene runs, after a peek and after a maximize and
restore, and the scene shows where the desktop is bare (or, where the desktop draws its own
icons window, stays below it, paused, until the user asks to see it above the icons). Clicks
reach the desktop (its menu, or the window manager's); a maximized window stops the page and
its cost; a peek lifts the scene above the windows, below the panels, and puts it back where it
was; the tray menu pauses and resumes.
"""

import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    from gi.repository import Gio, GLib
    import harness
    from harness import Failure
    import tray_host
    import x11
except ImportError as missing:
    sys.exit(f"FAIL: {missing}: the desktop tests need Debian's python3-gi, gir1.2-glib-2.0 and "
             "python3-xlib, run by /usr/bin/python3")

CASES, case = harness.case_table()
# A paused page costs next to nothing; a drawing one costs a good part of a core.
IDLE_CPU = 0.03
# The middle of the screen: no panel there, and no icon on the desktops that show icons.
FREE_SPOT = (1100, 600)
ICONS_NOTICE = "desktop icons window found; staying below it, paused"
# A window of the user's, clear of the panels and the icons, in a colour the scene never shows.
KNOWN_AREA = (300, 220, 560, 360)
KNOWN_RGB = (200, 40, 200)
WHITE = (255, 255, 255)
# Where the desktop stays bare: beside the user's window, clear of the panels.
BARE_AREA = (1000, 200, 800, 640)
# The window managers that stack a desktop-type window as an ordinary one: there the wallpaper
# must be an unmanaged window.
UNMANAGED_ON = {"i3"}


# ---------------------------------------------------------------------------------------------
# Helpers


def start(s):
    """Starts a copy and waits for its wallpaper window and its first rate, whatever it is."""
    s.write_defaults({"skipOnNote": True})
    mark = s.log.mark()
    app = s.launch()
    harness.expect_line(s, harness.launch_line(app), mark, harness.START_TIMEOUT, app=app)
    app.window = s.clock.wait(app.wallpaper_window, harness.EVENT_TIMEOUT,
                              f"the wallpaper window of process {app.pid}")
    app.frames = s.frame_counter(app.window)
    harness.expect_line(s, re.compile("^rate "), mark, harness.START_TIMEOUT, app=app)
    app.mark = mark
    return app


def managed(s, wid):
    return wid in s.screen.clients()


def docks(s):
    """The panels on screen, listed by the window manager or not (i3 leaves its bar out)."""
    windows = dict.fromkeys(s.screen.clients() + s.screen.real_stacking())
    return [w for w in windows
            if s.screen.mapped(w) and "_NET_WM_WINDOW_TYPE_DOCK" in s.screen.types(w)]


def covers(s, upper, lower):
    """Whether the window `upper` lies over `lower` in the server's order where their areas
    meet, its bounding shape taken into account."""
    if not harness.lifted_over_ids(s, upper, lower):
        return False
    x, y, width, height = s.screen.geometry(lower)
    ux, uy, _, _ = s.screen.geometry(upper)
    for rx, ry, rw, rh in s.screen.shape_area(upper) or []:
        rx, ry = rx + ux, ry + uy
        if rx < x + width and x < rx + rw and ry < y + height and y < ry + rh:
            return True
    return False


def check_out_of_the_way(s, app, what, whole_screen=True):
    """The whole screen, no taskbar or pager entry, never focused; unmanaged only where the
    window manager would stack a desktop window over the others. Below an opaque icons window
    that the window manager keeps above it, it may be unmapped instead."""
    if not s.screen.mapped(app.window):
        return
    geometry = s.screen.geometry(app.window)
    is_managed = managed(s, app.window)
    states = s.screen.states(app.window)
    active = s.screen.property(s.screen.root.id, "_NET_ACTIVE_WINDOW")
    # Being unmapped just now (below an icons window), it was read half way.
    if not s.screen.mapped(app.window):
        return
    if whole_screen and geometry != (0, 0, harness.SCREEN[0], harness.SCREEN[1]):
        raise Failure(f"{what}: the wallpaper lies at {geometry}")
    unmanaged_here = s.args.desktop.wm[0] in UNMANAGED_ON
    if is_managed == unmanaged_here:
        raise Failure(f"{what}: the wallpaper is {'a managed' if is_managed else 'an unmanaged'} "
                      f"window on {s.args.desktop.wm[0]}")
    if not unmanaged_here:
        for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            if state not in states:
                raise Failure(f"{what}: the wallpaper window lacks {state}: {states}")
        if active is not None and len(active) and active[0] == app.window:
            raise Failure(f"{what}: the wallpaper window has the focus")


def own_share(s, wid, rgb, shot):
    """The share of a window's area, in a screenshot of the whole screen, that shows the
    window's own colour (a border's width in from its edges)."""
    geometry = s.screen.geometry(wid)
    if geometry is None:
        return 0.0
    x, y, width, height = geometry
    return shot.crop(x + 8, y + 8, width - 16, height - 16).share(
        lambda p: x11.near(p, rgb), step=8)


def check_window_shows(s, wid, rgb, shot, what, seconds=3.0):
    """The window shows its own pixels on the screen, at once or once the compositor has
    painted it (within `seconds`)."""
    end = time.monotonic() + seconds
    first = True
    while True:
        share = own_share(s, wid, rgb, shot)
        if share >= 0.97:
            # The screen as it passed, beside the first look, which caught the compositor still painting.
            if not first:
                shot.save_png(os.path.join(s.artifacts, f"{what.replace(' ', '-')[:40]}-shown.png"))
            return shot
        first = False
        if time.monotonic() > end:
            shot.save_png(os.path.join(s.artifacts, f"{what.replace(' ', '-')[:40]}-hidden.png"))
            raise Failure(f"{what}: the window {wid:#x} shows its own pixels on only {share:.0%} "
                          "of its area: something is painted over it")
        s.clock.pump(0.2)
        shot = s.screen.screenshot()


def show_known_window(s):
    """Opens the user's window before vesko starts and waits until the screen shows it."""
    known = s.screen.open_window(KNOWN_AREA, KNOWN_RGB, "known")
    s.clock.wait(lambda: own_share(s, known, KNOWN_RGB, s.screen.screenshot()) >= 0.97,
                 harness.EVENT_TIMEOUT, "the user's window to show")
    s.clock.pump(0.5)
    return known, s.screenshot("before")


def check_panels_show(s, before, shot, what):
    """Each panel shows what it showed before vesko started (a clock may change a little)."""
    for dock in docks(s):
        x, y, width, height = s.screen.geometry(dock)
        old = before.crop(x, y, width, height).samples(step=4)
        new = shot.crop(x, y, width, height).samples(step=4)
        same = sum(1 for a, b in zip(old, new) if x11.near(a, b)) / max(1, len(old))
        if same < 0.9:
            raise Failure(f"{what}: the panel {dock:#x} shows only {same:.0%} of what it showed "
                          "before: something is painted over it")


def check_bare_desktop(shot, what, scene=True):
    area = shot.crop(*BARE_AREA)
    if harness.shows_scene(area) != scene:
        black, bare, warm = harness.scene_shares(area)
        raise Failure(f"{what}: the bare desktop {'does not show' if scene else 'shows'} the "
                      f"scene ({black:.0%} black, {bare:.0%} bare wallpaper colour, "
                      f"{warm:.0%} sand and horizon)")


def check_screen(s, known, before, what, scene=True):
    """The user's window and the panels keep their pixels; the bare desktop shows the scene."""
    shot = s.screenshot(what.replace(" ", "-")[:40])
    check_window_shows(s, known, KNOWN_RGB, shot, what)
    check_panels_show(s, before, shot, what)
    check_bare_desktop(shot, what, scene)
    return shot


def new_popup(s, before, what):
    """Waits for a menu (an override-redirect window that was not there) and closes it."""
    found = s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before],
                         harness.EVENT_TIMEOUT, what)
    s.clock.pump(0.5)
    s.screenshot(what.replace(" ", "-")[:40])
    s.screen.press_key("Escape")
    s.clock.wait(lambda: not [w for w in found if s.screen.mapped(w)], harness.EVENT_TIMEOUT,
                 f"the menu of {what} to close")
    return found


def right_click_opens_menu(s, app, what):
    before = s.screen.popups()
    s.screen.click(*FREE_SPOT, button=3)
    menu = new_popup(s, before, what)
    owner = s.screen.pid(menu[0])
    if owner == app.pid:
        raise Failure(f"{what}: the menu that opened is vesko's own")
    return menu


def clicks_pass(s, app, what):
    """The pointer over the wallpaper is over what lies below it."""
    under = s.screen.top_level_at(*FREE_SPOT)
    if under == app.window:
        raise Failure(f"{what}: the wallpaper window takes the pointer")


def covered_stops(s, app, notes):
    """A maximized window stops the page and its cost; closing it brings the page back."""
    mark = s.log.mark()
    cover = s.screen.open_cover()
    s.clock.wait(lambda: harness.stack_index(s, cover) is not None, harness.EVENT_TIMEOUT,
                 "the window manager to manage the covering window")
    harness.expect_line(s, "rate 0 (not on screen)", mark)
    check_window_shows(s, cover, WHITE, s.screenshot("covered"), "covered by a maximized window")
    harness.still(s, app, "covered by a maximized window")
    share = s.cpu_share(app)
    notes.append(f"covered: {share:.1%} of a core")
    if share > IDLE_CPU:
        raise Failure(f"covered by a maximized window, vesko still uses {share:.0%} of a core")
    return cover


def peek(s, app, cover, notes):
    """"Show Wallpaper" lifts the scene over the covering window and below the panels for
    about four seconds, then puts it back, at the same place, without a taskbar entry, and the
    covering window shows again."""
    geometry = s.screen.geometry(app.window)
    # The panels as they show the covering window (a taskbar lists it), to be kept by the peek.
    before = s.screenshot("before-peek")
    mark = s.log.mark()
    harness.tray_item(s, app).click("Show Wallpaper")
    clicked = time.monotonic()
    s.clock.wait(lambda: harness.lifted_over(s, app, cover), 3.0, "the peek to lift the wallpaper")
    harness.expect_line(s, "rate 60", mark)
    harness.draws(s, app, "while lifted", seconds=1.0, at_least=3)
    shot = s.screenshot("peek")
    check_bare_desktop(shot, "during the peek")
    check_panels_show(s, before, shot, "during the peek")
    for dock in docks(s):
        if covers(s, app.window, dock):
            raise Failure(f"during the peek the wallpaper covers the panel {dock:#x}")
    # Lifted, it is an ordinary window, which a window manager may keep out of the panels'
    # strips; what matters is that the scene shows over the windows, below the panels.
    check_out_of_the_way(s, app, "during the peek", whole_screen=False)
    s.clock.wait(lambda: not harness.lifted_over(s, app, cover), 10.0,
                 "the wallpaper to go back below the covering window")
    lasted = time.monotonic() - clicked
    harness.expect_line(s, "rate 0 (not on screen)", mark)
    # The window manager takes the desktop window in again with a configure of its own, which
    # a loaded machine may deliver a moment after the restack.
    s.clock.wait(lambda: s.screen.geometry(app.window) == geometry, 3.0,
                 f"the wallpaper to lie at {geometry} again after the peek",
                 lambda: f"it lies at {s.screen.geometry(app.window)}")
    s.clock.pump(0.5)
    check_window_shows(s, cover, WHITE, s.screenshot("after-peek"), "after the peek")
    # The user's window keeps (or gets back) the focus: the peek leaves none to the wallpaper.
    active = s.screen.property(s.screen.root.id, "_NET_ACTIVE_WINDOW")
    if active and active[0] == app.window:
        raise Failure("after the peek the wallpaper is the active window")
    notes.append(f"peek {lasted:.1f} s")


def minimized_shows(s, app, cover):
    """Minimizing the covering window brings the page back, whether the window manager unmaps
    minimized windows or keeps them mapped below the others."""
    mark = s.log.mark()
    s.screen.iconify(cover)
    harness.expect_line(s, "rate 60", mark, what="'rate 60' after the covering window is minimized")
    harness.draws(s, app, "with the covering window minimized")


def maximize_and_restore(s, app, known, before):
    """The user's own window maximized shows whole, nothing painted over it (where the panels
    leave some desktop bare, the page may go on drawing there); restored, it shows as it was,
    over the drawing scene."""
    s.screen.set_maximized(known, True)
    s.clock.wait(lambda: s.screen.geometry(known)[2] > KNOWN_AREA[2], harness.EVENT_TIMEOUT,
                 "the user's window to be maximized")
    check_window_shows(s, known, KNOWN_RGB, s.screenshot("maximized"), "maximized")
    s.screen.set_maximized(known, False)
    s.clock.wait(lambda: s.screen.geometry(known)[2:] == KNOWN_AREA[2:], harness.EVENT_TIMEOUT,
                 "the user's window to be restored")
    harness.draws(s, app, "with the user's window restored")
    check_screen(s, known, before, "restored")


def tray_pause_resume(s, app):
    item = harness.tray_item(s, app)
    mark = s.log.mark()
    item.click("Pause Wallpaper")
    harness.expect_line(s, "rate 0 (paused in menu)", mark)
    harness.still(s, app, "paused")
    mark = s.log.mark()
    item.click("Resume Wallpaper")
    harness.expect_line(s, "rate 60", mark)
    harness.draws(s, app, "resumed")


def menu_titles(s, app):
    return [e.get("label") for e in harness.menu_labels(harness.tray_item(s, app))
            if e.get("type") != "separator"]


def left_click_opens_menu(s, app):
    """A host that sends the icon's left click as Activate gets the menu, at the pointer."""
    s.screen.top_level_at(1800, 1060)
    before = s.screen.popups()
    harness.tray_item(s, app).activate(1800, 1060)
    menu = s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before
                                 and s.screen.pid(w) == app.pid], harness.EVENT_TIMEOUT,
                        "the tray menu to open on a left click (Activate)")
    s.clock.pump(0.5)
    s.screenshot("left-click-menu")
    s.screen.press_key("Escape")
    s.clock.wait(lambda: not [w for w in menu if s.screen.mapped(w)], harness.EVENT_TIMEOUT,
                 "the tray menu to close")


def start_over_known_window(s):
    """The user's window first, then vesko: it draws, out of the way, below that window and the
    panels, on the bare desktop."""
    known, before = show_known_window(s)
    app = start(s)
    harness.expect_line(s, "rate 60", app.mark)
    harness.draws(s, app, "after the start")
    check_out_of_the_way(s, app, "after the start")
    check_screen(s, known, before, "after the start")
    return app, known, before


def plain_desktop(s, clicks):
    """A desktop without an icons window: the scene shows below the user's window and the
    panels, clicks reach the desktop."""
    notes = []
    app, known, before = start_over_known_window(s)
    if "Show Above Desktop Icons" in menu_titles(s, app):
        raise Failure("the menu offers 'Show Above Desktop Icons' with no icons window")
    clicks(s, app)
    left_click_opens_menu(s, app)
    notes.append(f"drawing: {s.cpu_share(app):.0%} of a core")
    cover = covered_stops(s, app, notes)
    peek(s, app, cover, notes)
    minimized_shows(s, app, cover)
    s.screen.close_window(cover)
    maximize_and_restore(s, app, known, before)
    tray_pause_resume(s, app)
    s.note("; ".join(notes))


def icon_opens(s, app, icon, what):
    """A double click on a desktop icon opens it: a new window of the desktop's program."""
    before = set(s.screen.clients())
    s.screen.click(*icon)
    s.screen.click(*icon)
    opened = s.clock.wait(lambda: [w for w in s.screen.clients() if w not in before
                                   and s.screen.pid(w) != app.pid], harness.EVENT_TIMEOUT,
                          f"a double click on the icon at {icon} to open it ({what})")
    s.clock.pump(0.5)
    s.screenshot(f"icon-opened-{what.replace(' ', '-')}")
    for w in opened:
        s.screen.delete(w)
    s.clock.wait(lambda: not [w for w in opened if w in s.screen.clients()], harness.EVENT_TIMEOUT,
                 "the opened window to close")


def icons_desktop(s, what, icon=None):
    """A desktop that draws its icons on an opaque window of its own: vesko stays below it,
    paused, says so once, and offers to show above it; above it, clicks still reach it."""
    notes = []
    known, before = show_known_window(s)
    app = start(s)
    harness.expect_line(s, ICONS_NOTICE, app.mark, app=app)
    harness.expect_line(s, "rate 0 (not on screen)", app.mark)
    check_out_of_the_way(s, app, "after the start")
    notice = s.clock.wait(lambda: harness.other_windows(app), harness.EVENT_TIMEOUT,
                          "the notice that the scene is behind the desktop icons")
    s.clock.pump(0.5)
    s.screenshot("notice")
    for w in notice:
        s.screen.delete(w)
    s.clock.wait(lambda: not harness.other_windows(app), harness.EVENT_TIMEOUT, "the notice to close")
    harness.still(s, app, "below the icons window")
    share = s.cpu_share(app)
    notes.append(f"below the icons: {share:.1%} of a core")
    if share > IDLE_CPU:
        raise Failure(f"below the icons window vesko still uses {share:.0%} of a core")
    check_screen(s, known, before, "below the icons", scene=False)
    right_click_opens_menu(s, app, f"{what}'s menu below the scene")
    if icon:
        icon_opens(s, app, icon, "below the scene")

    titles = menu_titles(s, app)
    if "Pause Wallpaper" not in titles:
        raise Failure(f"the tray menu reads {titles}")
    pause = titles.index("Pause Wallpaper")
    if titles[pause + 1:pause + 2] != ["Show Above Desktop Icons"]:
        raise Failure(f"the tray menu reads {titles}")
    mark = s.log.mark()
    harness.tray_item(s, app).click("Show Above Desktop Icons")
    harness.expect_line(s, "showing above the desktop icons", mark)
    harness.expect_line(s, "rate 60", mark)
    harness.draws(s, app, "above the icons")
    check_screen(s, known, before, "above the icons")
    right_click_opens_menu(s, app, f"{what}'s menu through the scene")
    if icon:
        icon_opens(s, app, icon, "through the scene")
    if not harness.checked(harness.tray_item(s, app), "Show Above Desktop Icons"):
        raise Failure("'Show Above Desktop Icons' is not checked while chosen")
    if s.default("aboveDesktopIcons") != "true":
        raise Failure(f"the choice stored aboveDesktopIcons={s.default('aboveDesktopIcons')}")

    cover = covered_stops(s, app, notes)
    peek(s, app, cover, notes)
    minimized_shows(s, app, cover)
    s.screen.close_window(cover)
    maximize_and_restore(s, app, known, before)
    tray_pause_resume(s, app)

    mark = s.log.mark()
    harness.tray_item(s, app).click("Show Above Desktop Icons")
    harness.expect_line(s, "staying below the desktop icons", mark)
    harness.expect_line(s, "rate 0 (not on screen)", mark)
    s.note("; ".join(notes))


def root_menu(s, app):
    right_click_opens_menu(s, app, "the window manager's root menu")
    clicks_pass(s, app, "over the desktop")


# ---------------------------------------------------------------------------------------------
# Cases


@case("openbox-lxqt")
def openbox_lxqt(s):
    """openbox with lxqt-panel: a right click on the scene opens openbox's root menu."""
    plain_desktop(s, root_menu)


# LXQt's own panel at the bottom with a task bar and its two trays, in its default look.
LATE_PANEL_SETTINGS = """panels=panel1

[panel1]
plugins=taskbar,statusnotifier,tray
position=Bottom
desktop=0

[taskbar]
type=taskbar

[statusnotifier]
alignment=Right
type=statusnotifier

[tray]
type=tray
"""


@case("openbox-late-lxqt")
def openbox_late_lxqt_panel(s):
    """openbox with lxqt-panel started after vesko, its own tray (the statusnotifier plugin)
    hosting the item, and a user's window that takes no focus (as xclock): with no window
    focused, openbox puts an undecorated screen-sized window in its full-screen layer, over the
    panel; the peek still leaves every pixel of the panel as it was."""
    s.tray.close()
    known = s.screen.open_window(KNOWN_AREA, KNOWN_RGB, "known", takes_focus=False)
    s.clock.wait(lambda: own_share(s, known, KNOWN_RGB, s.screen.screenshot()) >= 0.97,
                 harness.EVENT_TIMEOUT, "the user's window to show")
    app = start(s)
    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "lxqt", "panel.conf")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, "w") as f:
        f.write(LATE_PANEL_SETTINGS)
    start_panel(s, ["lxqt-panel"])
    item = s.clock.wait(lambda: panel_item(s, app.pid), harness.EVENT_TIMEOUT,
                        "the panel's tray to list vesko's item")
    s.clock.pump(1.5)
    before = s.screenshot("with-the-panel")
    item.click("Show Wallpaper")
    s.clock.wait(lambda: harness.lifted_over(s, app, known), 3.0, "the peek to lift the wallpaper")
    s.clock.pump(1.0)
    shot = s.screenshot("peek")
    if own_share(s, known, KNOWN_RGB, shot) > 0.05:
        raise Failure("during the peek the user's window still shows")
    check_panels_show(s, before, shot, "during the peek")
    s.clock.wait(lambda: not harness.lifted_over(s, app, known), 10.0,
                 "the wallpaper to go back below the user's window")
    s.clock.pump(0.5)
    shot = s.screenshot("after-peek")
    check_window_shows(s, known, KNOWN_RGB, shot, "after the peek")
    check_panels_show(s, before, shot, "after the peek")


def start_panel(s, argv):
    """Starts a panel on the case's session bus, where vesko's item looks for a tray, and waits
    for it to show."""
    name = os.path.basename(argv[0])
    with open(os.path.join(s.artifacts, name + ".out"), "w") as out:
        panel = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    s.clock.wait(lambda: docks(s) or panel.poll() is not None, 40.0, f"{name} to show")
    if panel.poll() is not None:
        raise Failure(f"{name} exited with status {panel.returncode} before it showed")
    return panel


def panel_item(s, pid):
    """Vesko's item as the panel's own watcher lists it, or None."""
    try:
        reply = s.session_bus.call_sync(
            tray_host.WATCHER_NAME, tray_host.WATCHER_PATH, "org.freedesktop.DBus.Properties",
            "Get", GLib.Variant("(ss)", (tray_host.WATCHER_NAME, "RegisteredStatusNotifierItems")),
            GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 2000, None)
    except GLib.Error:
        return None
    for service in reply.unpack()[0]:
        name, slash, path = service.partition("/")
        item = tray_host.TrayItem(s.session_bus, name, slash + path if slash else "/StatusNotifierItem")
        try:
            if item.pid() == pid:
                return item
        except GLib.Error:
            continue
    return None


@case("xfce")
def xfce(s):
    """xfwm4 with its compositor, xfdesktop and xfce4-panel."""
    icons_desktop(s, "xfdesktop")


@case("pcmanfm")
def pcmanfm(s):
    """openbox with pcmanfm's desktop."""
    icons_desktop(s, "pcmanfm", icon=(60, 40))


@case("openbox-tint2")
def tint2_tray(s):
    """With no StatusNotifier host, only tint2's XEmbed tray: the icon is embedded there, and
    a click on it opens the menu; nothing is reported broken on the way."""
    s.tray.close()
    s.write_defaults({"skipOnNote": True})
    mark = s.log.mark()
    app = s.launch()
    harness.expect_line(s, "rate 60", mark, harness.START_TIMEOUT, app=app)
    panel = docks(s)[0]

    def embedded():
        found = []
        todo = list(s.screen.children(panel))
        while todo:
            w = todo.pop()
            if s.screen.pid(w) == app.pid:
                found.append(w)
            todo += s.screen.children(w)
        return found

    icon = s.clock.wait(embedded, harness.EVENT_TIMEOUT, "vesko's icon in tint2's tray")[0]
    x, y, width, height = s.screen.geometry(icon)
    s.clock.pump(1.0)
    shot = s.screenshot("tint2-tray")
    # The icon is drawn, and stands out from the panel: a good part of its square is neither the
    # panel's colour nor a broken image's grey.
    panel_rgb = shot.pixel(x - 2, y + height // 2)
    drawn = sum(1 for px in range(x, x + width) for py in range(y, y + height)
                if max(abs(a - b) for a, b in zip(shot.pixel(px, py), panel_rgb)) > 60)
    s.note(f"tray icon {width}x{height} at {x},{y}: {drawn} of {width * height} pixels stand out")
    if drawn < width * height // 10:
        raise Failure(f"the tray icon shows almost nothing over the panel ({drawn} of {width * height} "
                      f"pixels stand out)")
    before = s.screen.popups()
    s.screen.click(x + width // 2, y + height // 2, 1)
    s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before
                          and s.screen.pid(w) == app.pid], harness.EVENT_TIMEOUT,
                 "the menu to open on a click on the tray icon")
    s.clock.pump(0.5)
    s.screenshot("tint2-menu")
    s.screen.press_key("Escape")
    s.clock.pump(1.0)


@case("mate-tray")
def mate_tray(s):
    """MATE's panel, hosting the tray itself: vesko's sand glass shows in its notification
    area, a left click on the icon's own pixels opens vesko's menu, and so does a right click,
    whose entries work."""
    s.tray.close()
    start_panel(s, ["mate-panel"])
    s.clock.pump(3.0)
    panel = docks(s)[0]
    area = s.screen.geometry(panel)
    bare = s.screen.screenshot().crop(*area)
    app = start(s)
    s.clock.wait(lambda: panel_item(s, app.pid), harness.EVENT_TIMEOUT,
                 "the panel's tray to list vesko's item")
    s.clock.pump(1.5)
    shown = s.screenshot("mate-tray").crop(*area)
    x, width = icon_columns(bare, shown)
    s.note(f"tray icon {width} px wide at x {area[0] + x}")
    centre = (area[0] + x + width // 2, area[1] + area[3] // 2)

    before = s.screen.popups()
    s.screen.click(*centre, 1)
    s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before
                          and s.screen.pid(w) == app.pid], harness.EVENT_TIMEOUT,
                 "vesko's menu to open on a left click on the tray icon")
    s.clock.pump(0.5)
    s.screenshot("left-click")
    s.screen.press_key("Escape")
    s.clock.wait(lambda: not [w for w in s.screen.popups() if w not in before],
                 harness.EVENT_TIMEOUT, "the menu to close")

    # The right click's menu is drawn by the panel from vesko's exported one: its second
    # entry, after the disabled title, pauses the wallpaper.
    mark = s.log.mark()
    s.screen.click(*centre, 3)
    s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before],
                 harness.EVENT_TIMEOUT, "a menu to open on a right click on the tray icon")
    s.clock.pump(0.5)
    s.screenshot("right-click")
    for key in ("Down", "Down", "Return"):
        s.screen.press_key(key)
        s.clock.pump(0.2)
    harness.expect_line(s, "rate 0 (paused in menu)", mark,
                        what="'rate 0 (paused in menu)' from the right click's second entry")


def icon_columns(bare, shown):
    """Where a new icon shows on a panel, from the panel's pixels without and with it: the
    widest run of changed columns that is an icon's width (a handle moved aside, or a clock's
    new minute, makes narrower or wider runs)."""
    changed = [any(not x11.near(bare.pixel(x, y), shown.pixel(x, y), 30) for y in range(bare.height))
               for x in range(bare.width)]
    runs, start = [], None
    for x, on in enumerate(changed + [False]):
        if on and start is None:
            start = x
        elif not on and start is not None:
            runs.append((start, x - start))
            start = None
    icons = [r for r in runs if 10 <= r[1] <= 40]
    if not icons:
        raise Failure(f"no icon showed on the panel (changed columns: {runs})")
    return max(icons, key=lambda r: r[1])


@case("mutter")
def mutter(s):
    """mutter on X11, compositing: no desktop menu of its own, so the pointer over the scene
    must be over the root window."""
    plain_desktop(s, lambda s, app: clicks_pass(s, app, "over the desktop"))


@case("mutter-lxqt")
def mutter_lxqt(s):
    """mutter on X11 with lxqt-panel, whose strip mutter keeps the lifted wallpaper out of: after
    the peek the wallpaper covers the whole screen again, below the panel."""
    plain_desktop(s, lambda s, app: clicks_pass(s, app, "over the desktop"))


@case("i3")
def i3(s):
    """i3 stacks a desktop-type window as an ordinary one, so there the wallpaper is unmanaged,
    at the bottom of the server's order: below the user's floating window, covered by a window
    tiled over the whole output, lifted over it by the peek. i3 neither minimizes nor
    maximizes, so the covering window is closed instead."""
    i3_session(s)


@case("i3-bar")
def i3_with_its_bar(s):
    """i3 with i3bar: as without it, and the peek lifts the wallpaper over the tiled window but
    below the bar, which keeps every pixel."""
    i3_session(s)


def i3_session(s):
    notes = []
    app, known, before = start_over_known_window(s)
    clicks_pass(s, app, "over the desktop")
    cover = covered_stops(s, app, notes)
    peek(s, app, cover, notes)
    mark = s.log.mark()
    s.screen.close_window(cover)
    harness.expect_line(s, "rate 60", mark, what="'rate 60' after the covering window closed")
    harness.draws(s, app, "with the covering window closed")
    check_screen(s, known, before, "uncovered")
    tray_pause_resume(s, app)
    s.note("; ".join(notes))


@case("cinnamon")
def muffin(s):
    """muffin, Cinnamon's window manager on X11, compositing."""
    plain_desktop(s, lambda s, app: clicks_pass(s, app, "over the desktop"))


@case("kde-x11")
def kwin_x11(s):
    """kwin_x11, KDE Plasma's window manager on X11, compositing. It keeps a window mapped while
    another is active below that one, whatever a restack request says: the peek lifts the
    wallpaper by asking, as a pager does, that it be activated."""
    plain_desktop(s, lambda s, app: clicks_pass(s, app, "over the desktop"))


@case("plasma-x11")
def plasma_x11(s):
    """KDE Plasma on X11: plasmashell's desktop window paints Plasma's own wallpaper over the
    whole screen, below its panel, as an icons desktop does."""
    icons_desktop(s, "plasmashell")


@case("mate")
def marco(s):
    """marco, MATE's window manager, with its compositor, mate-panel and caja's desktop."""
    icons_desktop(s, "caja")


if __name__ == "__main__":
    sys.exit(harness.run(CASES, description=__doc__))
