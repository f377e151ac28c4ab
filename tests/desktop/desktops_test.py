#!/usr/bin/python3
"""End-to-end cases of vesko on desktops as users run them: a window manager of their own,
with the desktop's icons and panels (see harness.DESKTOPS).

    desktops_test.py --bundle BUILD/Vesko.app [--artifacts DIR] CASE
    desktops_test.py --list

Each case checks from outside the program: the scene is on screen, or, where the desktop
draws its own icons window, stays below it, paused, until the user asks to see it above the
icons; clicks reach the desktop (its menu, or the window manager's); a maximized window
stops the page and its cost; a peek lifts the scene above the windows, below the panels, and
puts it back where it was; the tray menu pauses and resumes.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import harness
    from harness import Failure
    import desktop_test as base
except ImportError as missing:
    sys.exit(f"FAIL: {missing}: the desktop tests need Debian's python3-gi, gir1.2-glib-2.0 and "
             "python3-xlib, run by /usr/bin/python3")

CASES = {}
DESKTOP_OF = {}
# A paused page costs next to nothing; a drawing one costs a good part of a core.
IDLE_CPU = 0.03
# The middle of the screen: no panel there, and no icon on the desktops that show icons.
FREE_SPOT = (1100, 600)
ICONS_NOTICE = "desktop icons window found; staying below it, paused"


def case(desktop):
    def register(function):
        CASES[function.__name__] = function
        DESKTOP_OF[function.__name__] = desktop
        return function
    return register


# ---------------------------------------------------------------------------------------------
# Helpers


def cpu_share(s, app, seconds=3.0):
    """The share of one core that the application and its web processes used."""
    tick = os.sysconf("SC_CLK_TCK")

    def used():
        total = 0
        for pid in [app.pid] + list(app.tree()):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
            except (OSError, IndexError, ValueError):
                continue
        return total

    before, start = used(), time.monotonic()
    s.clock.pump(seconds)
    return (used() - before) / tick / (time.monotonic() - start)


def start(s):
    """Starts a copy and waits for its wallpaper window and its first rate, whatever it is."""
    s.write_defaults({"skipOnNote": True})
    mark = s.log.mark()
    app = s.launch()
    base.expect_line(s, base.launch_line(app), mark, base.START_TIMEOUT, app=app)
    app.window = s.clock.wait(app.wallpaper_window, base.EVENT_TIMEOUT,
                              f"the wallpaper window of process {app.pid}")
    app.frames = s.frame_counter(app.window)
    base.expect_line(s, re.compile("^rate "), mark, base.START_TIMEOUT, app=app)
    app.mark = mark
    return app


def managed(s, wid):
    return wid in s.screen.clients()


def docks(s):
    return [w for w in s.screen.clients()
            if s.screen.mapped(w) and "_NET_WM_WINDOW_TYPE_DOCK" in s.screen.types(w)]


def check_unmanaged(s, app, what):
    """No frame, no taskbar entry, the whole screen."""
    if managed(s, app.window):
        raise Failure(f"{what}: the window manager lists the wallpaper among its windows")
    geometry = s.screen.geometry(app.window)
    if geometry != (0, 0, harness.SCREEN[0], harness.SCREEN[1]):
        raise Failure(f"{what}: the wallpaper lies at {geometry}")


def new_popup(s, before, what):
    """Waits for a menu (an override-redirect window that was not there) and closes it."""
    found = s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before],
                         base.EVENT_TIMEOUT, what)
    s.clock.pump(0.5)
    s.screenshot(what.replace(" ", "-")[:40])
    s.screen.press_key("Escape")
    s.clock.wait(lambda: not [w for w in found if s.screen.mapped(w)], base.EVENT_TIMEOUT,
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
    s.clock.wait(lambda: base.stack_index(s, cover) is not None, base.EVENT_TIMEOUT,
                 "the window manager to manage the covering window")
    base.expect_line(s, "rate 0 (not on screen)", mark)
    base.still(s, app, "covered by a maximized window")
    share = cpu_share(s, app)
    notes.append(f"covered: {share:.1%} of a core")
    if share > IDLE_CPU:
        raise Failure(f"covered by a maximized window, vesko still uses {share:.0%} of a core")
    return cover


def peek(s, app, cover, notes):
    """"Show Wallpaper" lifts the scene over the covering window and below the panels for
    about four seconds, then puts it back, at the same place, without a taskbar entry."""
    before = s.screen.geometry(app.window)
    mark = s.log.mark()
    base.tray_item(s, app).click("Show Wallpaper")
    clicked = time.monotonic()
    s.clock.wait(lambda: base.lifted_over(s, app, cover), 3.0, "the peek to lift the wallpaper")
    base.expect_line(s, "rate 60", mark)
    base.draws(s, app, "while lifted", seconds=1.0, at_least=3)
    shot = s.screenshot("peek")
    base.check_shows_page(shot, "during the peek")
    for dock in docks(s):
        if not base.lifted_over_ids(s, dock, app.window):
            raise Failure(f"during the peek the wallpaper covers the panel {dock:#x}")
    check_unmanaged(s, app, "during the peek")
    s.clock.wait(lambda: not base.lifted_over(s, app, cover), 10.0,
                 "the wallpaper to go back below the covering window")
    lasted = time.monotonic() - clicked
    base.expect_line(s, "rate 0 (not on screen)", mark)
    after = s.screen.geometry(app.window)
    if after != before:
        raise Failure(f"after the peek the wallpaper lies at {after}, not at {before}")
    notes.append(f"peek {lasted:.1f} s")


def minimized_shows(s, app, cover):
    """Minimizing the covering window brings the page back, whether the window manager unmaps
    minimized windows or keeps them mapped below the others."""
    mark = s.log.mark()
    s.screen.iconify(cover)
    base.expect_line(s, "rate 60", mark, what="'rate 60' after the covering window is minimized")
    base.draws(s, app, "with the covering window minimized")


def tray_pause_resume(s, app):
    item = base.tray_item(s, app)
    mark = s.log.mark()
    item.click("Pause Wallpaper")
    base.expect_line(s, "rate 0 (paused in menu)", mark)
    base.still(s, app, "paused")
    mark = s.log.mark()
    item.click("Resume Wallpaper")
    base.expect_line(s, "rate 60", mark)
    base.draws(s, app, "resumed")


def menu_titles(s, app):
    return [e.get("label") for e in base.menu_labels(base.tray_item(s, app))
            if e.get("type") != "separator"]


def left_click_opens_menu(s, app):
    """A host that sends the icon's left click as Activate gets the menu, at the pointer."""
    s.screen.top_level_at(1800, 1060)
    before = s.screen.popups()
    base.tray_item(s, app).activate(1800, 1060)
    menu = s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before
                                 and s.screen.pid(w) == app.pid], base.EVENT_TIMEOUT,
                        "the tray menu to open on a left click (Activate)")
    s.clock.pump(0.5)
    s.screenshot("left-click-menu")
    s.screen.press_key("Escape")
    s.clock.wait(lambda: not [w for w in menu if s.screen.mapped(w)], base.EVENT_TIMEOUT,
                 "the tray menu to close")


def plain_desktop(s, clicks):
    """A desktop without an icons window: the scene shows, clicks reach the desktop."""
    notes = []
    app = start(s)
    base.expect_line(s, "rate 60", app.mark)
    base.draws(s, app, "after the start")
    check_unmanaged(s, app, "after the start")
    base.check_shows_page(s.screenshot("scene"), "after the start")
    if "Show Above Desktop Icons" in menu_titles(s, app):
        raise Failure("the menu offers 'Show Above Desktop Icons' with no icons window")
    clicks(s, app)
    left_click_opens_menu(s, app)
    notes.append(f"drawing: {cpu_share(s, app):.0%} of a core")
    cover = covered_stops(s, app, notes)
    peek(s, app, cover, notes)
    minimized_shows(s, app, cover)
    s.screen.close_window(cover)
    tray_pause_resume(s, app)
    s.note("; ".join(notes))


def icon_opens(s, app, icon, what):
    """A double click on a desktop icon opens it: a new window of the desktop's program."""
    before = set(s.screen.clients())
    s.screen.click(*icon)
    s.screen.click(*icon)
    opened = s.clock.wait(lambda: [w for w in s.screen.clients() if w not in before
                                   and s.screen.pid(w) != app.pid], base.EVENT_TIMEOUT,
                          f"a double click on the icon at {icon} to open it ({what})")
    s.clock.pump(0.5)
    s.screenshot(f"icon-opened-{what.replace(' ', '-')}")
    for w in opened:
        s.screen.delete(w)
    s.clock.wait(lambda: not [w for w in opened if w in s.screen.clients()], base.EVENT_TIMEOUT,
                 "the opened window to close")


def icons_desktop(s, what, icon=None):
    """A desktop that draws its icons on an opaque window of its own: vesko stays below it,
    paused, says so once, and offers to show above it; above it, clicks still reach it."""
    notes = []
    app = start(s)
    base.expect_line(s, ICONS_NOTICE, app.mark, app=app)
    base.expect_line(s, "rate 0 (not on screen)", app.mark)
    check_unmanaged(s, app, "after the start")
    notice = s.clock.wait(lambda: base.other_windows(app), base.EVENT_TIMEOUT,
                          "the notice that the scene is behind the desktop icons")
    s.clock.pump(0.5)
    s.screenshot("notice")
    for w in notice:
        s.screen.delete(w)
    s.clock.wait(lambda: not base.other_windows(app), base.EVENT_TIMEOUT, "the notice to close")
    base.still(s, app, "below the icons window")
    share = cpu_share(s, app)
    notes.append(f"below the icons: {share:.1%} of a core")
    if share > IDLE_CPU:
        raise Failure(f"below the icons window vesko still uses {share:.0%} of a core")
    shot = s.screenshot("below-icons")
    if harness.shows_scene(shot):
        raise Failure("the scene shows although the icons window lies over it")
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
    base.tray_item(s, app).click("Show Above Desktop Icons")
    base.expect_line(s, "showing above the desktop icons", mark)
    base.expect_line(s, "rate 60", mark)
    base.draws(s, app, "above the icons")
    base.check_shows_page(s.screenshot("above-icons"), "above the icons")
    right_click_opens_menu(s, app, f"{what}'s menu through the scene")
    if icon:
        icon_opens(s, app, icon, "through the scene")
    if not base.checked(base.tray_item(s, app), "Show Above Desktop Icons"):
        raise Failure("'Show Above Desktop Icons' is not checked while chosen")
    if s.default("aboveDesktopIcons") != "true":
        raise Failure(f"the choice stored aboveDesktopIcons={s.default('aboveDesktopIcons')}")

    cover = covered_stops(s, app, notes)
    peek(s, app, cover, notes)
    minimized_shows(s, app, cover)
    s.screen.close_window(cover)
    tray_pause_resume(s, app)

    mark = s.log.mark()
    base.tray_item(s, app).click("Show Above Desktop Icons")
    base.expect_line(s, "staying below the desktop icons", mark)
    base.expect_line(s, "rate 0 (not on screen)", mark)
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
    base.expect_line(s, "rate 60", mark, base.START_TIMEOUT, app=app)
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

    icon = s.clock.wait(embedded, base.EVENT_TIMEOUT, "vesko's icon in tint2's tray")[0]
    x, y, width, height = s.screen.geometry(icon)
    s.clock.pump(1.0)
    s.screenshot("tint2-tray")
    before = s.screen.popups()
    s.screen.click(x + width // 2, y + height // 2, 1)
    s.clock.wait(lambda: [w for w in s.screen.popups() if w not in before
                          and s.screen.pid(w) == app.pid], base.EVENT_TIMEOUT,
                 "the menu to open on a click on the tray icon")
    s.clock.pump(0.5)
    s.screenshot("tint2-menu")
    s.screen.press_key("Escape")
    s.clock.pump(1.0)


@case("mutter")
def mutter(s):
    """mutter on X11, compositing: no desktop menu of its own, so the pointer over the scene
    must be over the root window."""
    plain_desktop(s, lambda s, app: clicks_pass(s, app, "over the desktop"))


if __name__ == "__main__":
    sys.exit(harness.run(CASES, description=__doc__, desktops=DESKTOP_OF))
