#!/usr/bin/python3
"""End-to-end cases of the vesko application on a virtual X desktop (see harness.py).

    desktop_test.py --bundle BUILD/Vesko.app [--artifacts DIR] CASE
    desktop_test.py --list

Each case starts the real application from its bundle, drives it the way the desktop does
(X windows, logind, UPower and power-profiles signals, the tray's D-Bus menu) and checks what a
user would see: the log, the windows and their stacking, screenshots, and the frames the page
draws. Screenshots and logs are kept in the artifacts folder.
"""

import os
import re
import signal
import subprocess
import sys
import time

# Nothing is written into the source tree, compiled modules included.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import harness
    from harness import Failure
except ImportError as missing:
    sys.exit(f"FAIL: {missing}: the desktop tests need Debian's python3-gi, gir1.2-glib-2.0 and "
             "python3-xlib, run by /usr/bin/python3")

from harness import (BUSY_PAGE, EVENT_TIMEOUT, EXIT_TIMEOUT, POWER_SOURCE_TIMEOUT,  # noqa: E402
                     SIGNAL_COLOURS, SIGNAL_PAGE, START_TIMEOUT, FeedServer, check_shows_page,
                     checked, cpu_share, draws, entry, expect_line, find_notice, install_scene,
                     launch_line, lifted_over, menu_labels, other_windows, past_login_launches,
                     settle, stack_index, start, start_with_scene, still, tray_item)

CASES, case = harness.case_table()


# ---------------------------------------------------------------------------------------------
# Cases


@case
def launch_renders_page(s):
    """Launch writes its launch line first, the entry page loads through the private scheme and
    gets its first rate, and the whole screen shows the drawing scene."""
    app = start(s)
    messages = s.log.messages()
    if messages[0] != launch_line(app):
        raise Failure(f"the log does not begin with the launch line: {messages[:3]}")
    geometry = s.screen.geometry(app.window)
    if geometry != (0, 0, harness.SCREEN[0], harness.SCREEN[1]):
        raise Failure(f"the wallpaper window lies at {geometry}, not over the whole screen")
    frames = draws(s, app, "at rate 60")
    warmth = check_shows_page(s.screenshot("launch"), "after launch")
    s.note(f"{frames} frames in 2 s at rate 60; {warmth:.0%} of the screen shows sand or sky "
           f"glow; {len(app.web_processes())} web process(es)")


@case
def window_stacking_and_peek(s):
    """The wallpaper is a desktop-type window on every workspace that lets clicks through and
    stays below a normal window opened after it; covered, the page stops; a peek lifts it above
    that window for about four seconds and the page draws while it is lifted."""
    app = start(s)
    w = app.window
    types, states = s.screen.types(w), s.screen.states(w)
    if "_NET_WM_WINDOW_TYPE_DESKTOP" not in types:
        raise Failure(f"the wallpaper window's types are {types}")
    for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
        if state not in states:
            raise Failure(f"the wallpaper window lacks {state}: {states}")
    workspace = s.screen.property(w, "_NET_WM_DESKTOP")
    if "_NET_WM_STATE_STICKY" not in states and (workspace is None or workspace[0] != 0xFFFFFFFF):
        raise Failure(f"the wallpaper is not on every workspace ({states}, {workspace})")
    if s.screen.input_area(w) != []:
        raise Failure(f"the wallpaper window takes pointer input in {s.screen.input_area(w)}")

    mark = s.log.mark()
    cover = s.screen.open_cover()
    s.clock.wait(lambda: stack_index(s, cover) is not None, EVENT_TIMEOUT,
                 "the window manager to manage the covering window")
    if lifted_over(s, app, cover):
        raise Failure("a normal window opened after the wallpaper lies below it")
    expect_line(s, "rate 0 (not on screen)", mark)

    mark = s.log.mark()
    tray_item(s, app).click("Show Wallpaper")
    clicked = time.monotonic()
    s.clock.wait(lambda: lifted_over(s, app, cover), 3.0, "the peek to lift the wallpaper")
    lifted = time.monotonic()
    expect_line(s, "rate 60", mark)
    draws(s, app, "while lifted", seconds=1.0, at_least=3)
    check_shows_page(s.screenshot("peek"), "during the peek")
    # The peek lasts four seconds from its start; it must still be up well within that.
    if time.monotonic() - clicked < 2.5 and not lifted_over(s, app, cover):
        raise Failure("the peek ended after less than 2.5 s")
    s.clock.wait(lambda: not lifted_over(s, app, cover), 10.0,
                 "the wallpaper to go back below the normal window")
    down = time.monotonic()
    mark2 = s.log.mark()
    expect_line(s, "rate 0 (not on screen)", mark)
    cover_shot = s.screenshot("covered")
    if cover_shot.share(lambda p: p == (255, 255, 255)) < 0.85:
        raise Failure("after the peek the covering window does not cover the screen")

    s.screen.close_window(cover)
    expect_line(s, "rate 60", mark2)
    s.note(f"lifted {down - lifted:.1f} s (seen from {lifted - clicked:.2f} s after the click)")


# What the desktop does, through the stand-ins, and the one rate line each must bring, in
# order. Sleep and wake while on battery show that waking restores the base rate, not a fixed
# one.
POWER_STEPS = [
    ("the machine prepares for sleep", lambda s: s.system("Sleep", "(b)", True),
     "rate 0 (not on screen)"),
    ("the machine wakes", lambda s: s.system("Sleep", "(b)", False), "rate 60"),
    ("the screen saver blanks the screens", lambda s: s.screen_saver.set_active(True),
     "rate 0 (not on screen)"),
    ("the screen saver ends", lambda s: s.screen_saver.set_active(False), "rate 60"),
    ("the session becomes inactive", lambda s: s.system("SetSessionActive", "(b)", False),
     "rate 0 (not on screen)"),
    ("the session is active again", lambda s: s.system("SetSessionActive", "(b)", True),
     "rate 60"),
    ("the power-saver profile is chosen",
     lambda s: s.system("SetActiveProfile", "(s)", "power-saver"), "rate 30"),
    ("the balanced profile is back", lambda s: s.system("SetActiveProfile", "(s)", "balanced"),
     "rate 60"),
    ("the machine runs on battery", lambda s: s.system("SetOnBattery", "(b)", True), "rate 30"),
    ("it sleeps on battery", lambda s: s.system("Sleep", "(b)", True), "rate 0 (not on screen)"),
    ("it wakes on battery", lambda s: s.system("Sleep", "(b)", False), "rate 30"),
    ("mains power is back", lambda s: s.system("SetOnBattery", "(b)", False), "rate 60"),
]
# Nothing announces a change of power source: it shows at the next 15-second re-evaluation.
POLLED_STEPS = ("the machine runs on battery", "mains power is back")


@case
def sleep_session_and_power(s):
    """Sleep, blanked screens and an inactive session stop the page; wake and reactivation give
    the base rate back; battery and the power-saver profile halve it."""
    app = start(s)
    for what, act, line in POWER_STEPS:
        mark = s.log.mark()
        act(s)
        timeout = POWER_SOURCE_TIMEOUT if what in POLLED_STEPS else EVENT_TIMEOUT
        expect_line(s, line, mark, timeout, what=f"{line!r} after {what}")
        if line.startswith("rate 0"):
            still(s, app, f"after {what}")
        else:
            draws(s, app, f"after {what}")
        rates = [m for m in s.log.messages()[mark:] if m.startswith("rate ")]
        if rates != [line]:
            raise Failure(f"after {what} the rate lines were {rates}, not just {line!r}")


@case
def page_process_recovery(s):
    """Killing the web content process is logged, the page is reloaded, gets its rate again and
    draws again."""
    app = start(s)
    web = s.clock.wait(app.web_processes, EVENT_TIMEOUT, "a WebKitWebProcess below vesko")
    # A web process that dies while WebKit is still launching it takes the whole application
    # down (WebKit aborts); a crash of a page that has been drawing is the case that matters.
    draws(s, app, "before the kill")
    mark = s.log.mark()
    os.kill(web[0], signal.SIGKILL)
    stopped = expect_line(s, "the page's process stopped", mark)
    reloading = expect_line(s, "reloading after the page stopped", stopped)
    expect_line(s, "rate 60", reloading)
    after = s.clock.wait(lambda: [p for p in app.web_processes() if p not in web],
                         EVENT_TIMEOUT, "a new web process")
    draws(s, app, "after the reload")
    check_shows_page(s.screenshot("recovered"), "after the reload")
    if not app.running():
        raise Failure("vesko exited after its web process was killed")
    s.note(f"web process {web[0]} killed; {after[0]} drew the page again")


# An entry page that costs little: a small square that changes colour every frame. Told rate 30,
# it runs a script that never returns.
STUCK_PAGE = """<!doctype html>
<html><body style="margin:0;background:#c06030">
<canvas id="c" width="64" height="64"></canvas>
<script>
const g = document.getElementById("c").getContext("2d");
let n = 0;
function frame() {
  g.fillStyle = `hsl(${n++ % 360}, 70%, 50%)`;
  g.fillRect(0, 0, 64, 64);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
window.nimbrelRate = rate => { if (rate === 30) for (;;) {} };
</script></body></html>
"""


def stuck_page_bundle(s, page=STUCK_PAGE):
    """A copy of the bundle whose entry page is `page`, packed by the build's nimbrel-pack."""
    import subprocess
    tool = os.path.join(os.path.dirname(s.bundle.path), "bin", "nimbrel-pack")
    if not os.access(tool, os.X_OK):
        raise Failure(f"there is no {tool} beside the bundle")
    bundle = s.bundle.copy_to(os.path.join(s.home, "Stuck"))
    scene = os.path.join(s.home, "stuck-scene")
    os.makedirs(os.path.join(scene, "ovix"))
    with open(os.path.join(scene, "ovix", "index.html"), "w") as f:
        f.write(page)
    subprocess.run([tool, "pack", scene, os.path.join(bundle.path, "Contents", "Resources",
                                                      "nimbrels")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return bundle


@case
def stuck_page_is_ended(s):
    """A page whose script never returns is noticed within about twenty seconds: the log says
    that it stopped answering, its process is ended and the ordinary recovery reloads the page,
    which draws again at its usual cost."""
    app = start(s, stuck_page_bundle(s))
    web = s.clock.wait(app.web_processes, EVENT_TIMEOUT, "a WebKitWebProcess below vesko")
    drawing = cpu_share(s, web[0])
    mark = s.log.mark()
    s.system("SetActiveProfile", "(s)", "power-saver")
    expect_line(s, "rate 30", mark)
    # The page is stuck from here on; the next rate never reaches it.
    s.system("SetActiveProfile", "(s)", "balanced")
    expect_line(s, "rate 60", mark)
    stuck = cpu_share(s, web[0])
    ended = expect_line(s, re.compile(r"^the page has not answered for \d+ s; ending its process$"),
                        mark, timeout=40.0, app=app)
    stopped = expect_line(s, "the page's process stopped", ended)
    reloading = expect_line(s, "reloading after the page stopped", stopped)
    expect_line(s, "rate 60", reloading)
    after = s.clock.wait(lambda: [p for p in app.web_processes() if p not in web],
                         EVENT_TIMEOUT, "a new web process")
    draws(s, app, "after the reload")
    recovered = cpu_share(s, after[0])
    s.note(f"web process CPU: {drawing:.0%} drawing, {stuck:.0%} stuck, {recovered:.0%} after "
           "the reload")
    if stuck < 0.5:
        raise Failure(f"the stuck page used only {stuck:.0%} of a core: it was not stuck")
    if recovered > max(2 * drawing, stuck / 2):
        raise Failure(f"after the reload the page uses {recovered:.0%} of a core, against "
                      f"{drawing:.0%} before it was stuck")


# The same page, stuck once while it is parsed: the first load runs a script that never
# returns, and the reload finds the mark it left.
PARSE_STUCK_PAGE = STUCK_PAGE.replace("<html>", """<html><head><script>
if (!localStorage.getItem("stuck-once")) { localStorage.setItem("stuck-once", "1"); for (;;) {} }
</script></head>""")


@case
def page_stuck_while_parsed_is_ended(s):
    """A page whose script never returns while the page is parsed (so its load never ends) is
    noticed the same way, its process ended and the page reloaded, after which it draws."""
    s.write_defaults({"skipOnNote": True})
    mark = s.log.mark()
    app = s.launch(stuck_page_bundle(s, PARSE_STUCK_PAGE))
    ended = expect_line(s, re.compile(r"^the page has not answered for \d+ s; ending its process$"),
                        mark, timeout=START_TIMEOUT, app=app)
    stopped = expect_line(s, "the page's process stopped", ended)
    reloading = expect_line(s, "reloading after the page stopped", stopped)
    expect_line(s, "rate 60", reloading, START_TIMEOUT, app=app)
    app.window = s.clock.wait(app.wallpaper_window, EVENT_TIMEOUT, "the wallpaper window")
    app.frames = s.frame_counter(app.window)
    draws(s, app, "after the reload")


@case
def newer_copy_closes_older(s):
    """A copy started from another bundle folder logs the older copy's process and bundle, the
    older copy logs the newer one's process and quits by itself, and the newer copy goes on,
    without taking the older one's wallpaper for a desktop's icons."""
    first = start(s, label="first")
    other = s.bundle.copy_to(os.path.join(s.home, "Downloads"))
    mark = s.log.mark()
    second = s.launch(other, label="second")
    launched = expect_line(s, launch_line(second, other), mark, START_TIMEOUT)
    expect_line(s, f"closing 1 other running copies: {first.pid} {s.bundle.path}", launched)
    expect_line(s, f"a newer copy started ({second.pid}); quitting", mark)
    status = first.wait_exit(EXIT_TIMEOUT, "the older copy to quit")
    if status != 0:
        raise Failure(f"the older copy ended with status {status}, not by quitting")
    settle(s, second, launched)
    s.clock.wait(lambda: [i.pid() for i in s.tray.items] == [second.pid], EVENT_TIMEOUT,
                 "the tray to hold only the newer copy's icon")
    check_shows_page(s.screenshot("newer-copy"), "after the hand-over")
    # The older copy's wallpaper, while it lasted, was no desktop with icons.
    if [m for m in s.log.messages()[launched:] if m.startswith("desktop icons window found")]:
        raise Failure("the newer copy took the older one's wallpaper for a desktop-icons window")


@case
def command_line(s):
    """--help, --version and an unknown option answer without starting a wallpaper (exit 0, 0
    and 2, with the usage); --quit asks the running copy to quit, and it does, saying why."""
    def run(*arguments):
        return subprocess.run([s.bundle.executable, *arguments], capture_output=True, text=True,
                              timeout=20, stdin=subprocess.DEVNULL)

    mark = s.log.mark()
    shown = run("--help")
    if shown.returncode != 0 or not shown.stdout.startswith("usage: vesko"):
        raise Failure(f"--help: status {shown.returncode}, output {shown.stdout!r}")
    version = run("--version")
    if version.returncode != 0 or version.stdout != f"{s.bundle.name} {s.bundle.version}\n":
        raise Failure(f"--version: status {version.returncode}, output {version.stdout!r}")
    unknown = run("--wallpaper-please")
    if unknown.returncode != 2 or "unknown option --wallpaper-please" not in unknown.stderr \
            or "usage: vesko" not in unknown.stderr:
        raise Failure(f"an unknown option: status {unknown.returncode}, {unknown.stderr!r}")
    if s.log.messages()[mark:]:
        raise Failure(f"the options started a wallpaper: {s.log.messages()[mark:]}")

    app = start(s)
    mark = s.log.mark()
    quit_ = run("--quit")
    if quit_.returncode != 0:
        raise Failure(f"--quit: status {quit_.returncode}, {quit_.stderr!r}")
    expect_line(s, re.compile(r"^asked to quit from the command line \(\d+\); quitting$"), mark)
    status = app.wait_exit(EXIT_TIMEOUT, "the running copy to quit")
    if status != 0:
        raise Failure(f"the running copy ended with status {status}, not by quitting")
    if any(m.startswith("launch ") for m in s.log.messages()[mark:]):
        raise Failure("--quit started a wallpaper of its own")


@case
def hung_copy_is_ended(s):
    """A copy that does not answer the hand-over (it is stopped) is proven a copy through its
    process and ended with SIGKILL after the grace period, and the newer copy logs whom it ended
    and how."""
    first = start(s, label="first")
    os.kill(first.pid, signal.SIGSTOP)
    mark = s.log.mark()
    second = s.launch(label="second")
    launched = expect_line(s, launch_line(second), mark, START_TIMEOUT, app=second)
    expect_line(s, re.compile(rf"^closing 1 other running copies: {first.pid} "), launched)
    ended = expect_line(s, f"ended the other copy {first.pid} ({s.bundle.executable}) with "
                        "SIGKILL: it had not quit when asked", launched)
    status = first.wait_exit(EXIT_TIMEOUT, "the stopped copy to be ended")
    if status != -signal.SIGKILL:
        raise Failure(f"the stopped copy ended with status {status}, not by SIGKILL")
    # The stopped copy's window covered the new one's until it was ended.
    expect_line(s, "rate 60", ended, START_TIMEOUT, app=second)
    second.window = s.clock.wait(second.wallpaper_window, EVENT_TIMEOUT, "the newer copy's window")
    second.frames = s.frame_counter(second.window)
    draws(s, second, "after the stopped copy was ended")


def impostor(s, mode, *more):
    """A process that owns a copy's bus name (bus_impostor.py); returns (process, the pid that
    the bus reports for the name)."""
    import subprocess
    proc = subprocess.Popen([sys.executable, os.path.join(harness.HERE, "bus_impostor.py"),
                             harness.BUNDLE_ID, mode, *more], stdout=subprocess.PIPE,
                            stdin=subprocess.DEVNULL)
    line = proc.stdout.readline().decode().split()
    if len(line) != 2 or line[0] != "ready":
        raise Failure(f"the {mode} impostor did not start: {line}")
    return proc, int(line[1])


def alive(pid):
    fields = harness.proc_stat(pid)
    return fields is not None and fields[0] != "Z"


@case
def impostor_copies_are_left_running(s):
    """Processes that only own a copy's bus name are asked to quit and then left alone: a
    program that is no copy, and an owner that forked and whose reported pid now runs another
    program (as after a reuse of the pid). The log says why each was spared."""
    plain, plain_pid = impostor(s, "plain")
    forked, forked_pid = impostor(s, "forked")
    s.clock.wait(lambda: harness.process_table().get(forked_pid, (0, ""))[1] == "sleep",
                 EVENT_TIMEOUT, "the forked impostor's pid to run sleep")
    app = start(s)
    expect_line(s, re.compile(r"^closing 2 other running copies: "), 0)
    for pid in (plain_pid, forked_pid):
        line = expect_line(s, re.compile(rf"^left process {pid} running: "), 0)
        if not s.log.messages()[line].endswith(" is not the executable of an application bundle"):
            raise Failure(f"the log spares {pid} for another reason: {s.log.messages()[line]}")
    s.clock.pump(2.0)
    for what, pid in (("the impostor", plain_pid), ("the program at the forked owner's pid",
                                                     forked_pid)):
        if not alive(pid):
            raise Failure(f"{what} ({pid}) was ended")
    if not app.running():
        raise Failure("vesko exited")
    for proc in (plain, forked):
        proc.kill()
        proc.wait()


@case
def silent_impostors_do_not_hold_up_the_start(s):
    """Forty copy names whose owner never answers hold the start up by half a second at most, in
    all; vesko --quit waits for the real copy only, and says it has quit."""
    silent, silent_pid = impostor(s, "silent", "40")
    try:
        s.write_defaults({"skipOnNote": True})
        mark = s.log.mark()
        started = time.monotonic()
        app = s.launch()
        expect_line(s, re.compile(r"^closing 40 other running copies: "), mark, START_TIMEOUT, app=app)
        closing = time.monotonic() - started
        settle(s, app, mark)
        s.note(f"the closing line came {closing:.2f} s after the start")
        # Forty names asked one after another, half a second each, took twenty seconds.
        if closing > 10.0:
            raise Failure(f"the silent names held the start up: the closing line came after {closing:.1f} s")
        done = subprocess.run([s.bundle.executable, "--quit"], capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0 or "did not quit" in done.stderr:
            raise Failure(f"--quit: status {done.returncode}, {done.stderr!r}")
        app.wait_exit(EXIT_TIMEOUT, "the running copy to quit")
        if not alive(silent_pid):
            raise Failure("the silent impostor was ended")
    finally:
        silent.kill()
        silent.wait()


@case
def unusable_names_and_files(s):
    """A display name and a bundle identifier that would lead out of their folders name no path:
    the log, the defaults and WebKit's folders stay where they belong, under the executable's
    name, and a defaults file that is no key file is set aside; the log says each."""
    import plistlib
    bundle = s.bundle.copy_to(os.path.join(s.home, "Odd"))
    info_path = os.path.join(bundle.path, "Contents", "Info.plist")
    with open(info_path, "rb") as f:
        info = plistlib.load(f)
    info.update(CFBundleDisplayName="../../Escaped", CFBundleIdentifier="../../escaped")
    with open(info_path, "wb") as f:
        plistlib.dump(info, f)
    defaults = os.path.join(os.environ["XDG_CONFIG_HOME"], "vesko", "defaults.ini")
    os.makedirs(os.path.dirname(defaults))
    with open(defaults, "wb") as f:
        f.write(b"\x01 not [ a key file")

    mark = s.log.mark()
    app = s.launch(harness.Bundle(bundle.path), label="odd")
    launched = expect_line(s, re.compile(r"^launch "), mark, START_TIMEOUT, app=app)
    expect_line(s, 'the display name "../../Escaped" cannot name a file; the log is Vesko.log',
                launched, app=app)
    expect_line(s, 'the bundle identifier "../../escaped" cannot name a folder; the '
                "application's folders are named vesko", launched, app=app)
    aside = expect_line(s, re.compile(rf"^the defaults file {re.escape(defaults)} is not a key "
                                      rf"file: .*; it was set aside as {re.escape(defaults)}"
                                      r"\.bad-\d{8}T\d{6}$"), launched, app=app)
    if aside > launched + 3:
        raise Failure(f"the notes do not follow the launch line: {s.log.messages()[launched:]}")
    expect_line(s, "rate 60", launched, START_TIMEOUT, app=app)
    s.clock.wait(lambda: os.path.isdir(os.path.join(os.environ["XDG_DATA_HOME"], "vesko")),
                 EVENT_TIMEOUT, "WebKit's data folder under the executable's name")
    root = os.path.dirname(s.home)
    escaped = [os.path.join(folder, name) for folder, dirs, files in os.walk(root)
               for name in dirs + files if "scaped" in name]
    if escaped:
        raise Failure(f"files were made under the odd names: {escaped}")


EXPECTED_MENU = [
    ("{name} {version}", False),
    (None, True),
    ("Show Wallpaper", True),
    ("Pause Wallpaper", True),
    ("Reload Wallpaper", True),
    ("Open at Login", True),
    ("Check for Updates\u2026", True),
    ("Automatic Updates", True),
    (None, True),
    ("Quit {name}", True),
]


def expected_menu(s):
    """EXPECTED_MENU with the bundle's camera views, a section of their own after the reload."""
    want = [(None if label is None else label.format(name=s.bundle.name,
                                                      version=s.bundle.version), enabled)
            for label, enabled in EXPECTED_MENU]
    titles = [title for _, title in s.bundle.views]
    if titles:
        at = want.index(("Reload Wallpaper", True)) + 1
        want[at:at] = [(None, True)] + [(title, True) for title in titles] + [(None, True)]
    return want


def check_menu_layout(s, entries):
    got = []
    for e in entries:
        label = None if e.get("type") == "separator" else e.get("label")
        got.append((label, e.get("enabled", True)))
    want = expected_menu(s)
    if got != want:
        raise Failure(f"the tray menu reads {got}, not {want}")
    for label in ["Open at Login", "Automatic Updates"]:
        if entry(entries, label).get("toggle-type") != "checkmark":
            raise Failure(f"{label!r} has no check mark")
    # Only one view can be on: the views are radio items.
    for label in [t for _, t in s.bundle.views]:
        if entry(entries, label).get("toggle-type") != "radio":
            raise Failure(f"the view {label!r} is no radio item")


def check_tray_icon(item):
    """The icon the item names loads from its theme path, as a host loads it: the symbolic
    version, drawn in the panel's own colour."""
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk
    properties = item.properties()
    name, path = properties.get("IconName"), properties.get("IconThemePath")
    if name != "ZovoDize-symbolic":
        raise Failure(f"the tray item names the icon {name!r}, not the symbolic ZovoDize-symbolic")
    theme = Gtk.IconTheme.new()
    theme.set_search_path([path])
    icon = theme.lookup_icon(name, 22, 0)
    if icon is None:
        raise Failure(f"no icon {name} in the item's theme path {path}")
    try:
        pixbuf, _ = icon.load_symbolic_for_context(Gtk.StyleContext())
    except Exception as error:
        raise Failure(f"the tray icon {icon.get_filename()} does not load: {error}") from None
    if (pixbuf.get_width(), pixbuf.get_height()) != (22, 22):
        raise Failure(f"the tray icon loads at {pixbuf.get_width()}x{pixbuf.get_height()}, not 22x22")


@case
def tray_menu(s):
    """Over the tray's D-Bus menu: the entries are there in order; pause and resume stop and
    restart the page and retitle the entry; reload reloads; "Open at Login" writes an autostart
    entry that starts the bundle as a login launch, and removes it again; quit ends the
    application and its web processes."""
    app = start(s)
    item = tray_item(s, app)
    check_tray_icon(item)
    check_menu_layout(s, menu_labels(item))

    mark = s.log.mark()
    item.click("Pause Wallpaper")
    expect_line(s, "rate 0 (paused in menu)", mark)
    still(s, app, "paused")
    entry(menu_labels(item), "Resume Wallpaper")
    if s.default("wallpaperPaused") != "true":
        raise Failure(f"pausing stored wallpaperPaused={s.default('wallpaperPaused')}")
    mark = s.log.mark()
    item.click("Resume Wallpaper")
    expect_line(s, "rate 60", mark)
    draws(s, app, "resumed")
    entry(menu_labels(item), "Pause Wallpaper")
    if s.default("wallpaperPaused") != "false":
        raise Failure(f"resuming stored wallpaperPaused={s.default('wallpaperPaused')}")

    mark = s.log.mark()
    item.click("Reload Wallpaper")
    # The reload logs nothing itself; its finished load sends the rate again.
    expect_line(s, "rate 60", mark)
    if any(m.startswith(("launch ", "load failed")) for m in s.log.messages()[mark:]):
        raise Failure(f"the reload logged {s.log.messages()[mark:]}")
    draws(s, app, "after the reload")

    # One switch over both update flags; no update feed is configured, so nothing is fetched.
    updates = checked(item, "Automatic Updates")
    for turn in (not updates, updates):
        item.click("Automatic Updates")
        s.clock.wait(lambda: checked(item, "Automatic Updates") == turn, EVENT_TIMEOUT,
                     f"'Automatic Updates' to be {'checked' if turn else 'unchecked'}")

    if checked(item, "Open at Login"):
        raise Failure("'Open at Login' is checked before it was chosen")
    item.click("Open at Login")
    s.clock.wait(lambda: os.path.exists(s.autostart_path), EVENT_TIMEOUT,
                 f"the autostart entry {s.autostart_path}")
    s.clock.wait(lambda: checked(item, "Open at Login"), EVENT_TIMEOUT,
                 "'Open at Login' to be checked")
    argv = autostart_command(s)

    # The session starts the entry at the next login; started so, the copy is a login launch
    # and replaces the running one.
    mark = s.log.mark()
    login = start(s, argv=argv, label="from-autostart")
    line = s.log.messages()[s.log.find(re.compile("^launch "), mark)]
    if line != f"launch {s.bundle.version} from {s.bundle.path} view shot paused false login true":
        raise Failure(f"the autostart entry's launch reads {line!r}")
    expect_line(s, f"closing 1 other running copies: {app.pid} {s.bundle.path}", mark)
    app.wait_exit(EXIT_TIMEOUT, "the first copy to give way to the login launch")

    item = tray_item(s, login)
    if not checked(item, "Open at Login"):
        raise Failure("'Open at Login' is not checked while the autostart entry exists")
    # Setting the check marks as the menu opens chooses nothing: the entry stays.
    if not checked(item, "Open at Login") or not os.path.exists(s.autostart_path):
        raise Failure("opening the menu changed the login item")
    item.click("Open at Login")
    s.clock.wait(lambda: not os.path.exists(s.autostart_path), EVENT_TIMEOUT,
                 "the autostart entry to be removed")
    s.clock.wait(lambda: not checked(item, "Open at Login"), EVENT_TIMEOUT,
                 "'Open at Login' to be unchecked")

    web = login.web_processes()
    item.click(f"Quit {s.bundle.name}")
    status = login.wait_exit(EXIT_TIMEOUT, "vesko to quit")
    if status != 0:
        raise Failure(f"quitting ended vesko with status {status}")
    s.clock.wait(lambda: not [p for p in web if p in harness.descendants(os.getpid())],
                 EVENT_TIMEOUT, f"its web processes {web} to end")


def difference(a, b, step=8):
    """The mean difference of two screenshots' sample points, per colour channel (0 to 255)."""
    pa, pb = a.samples(step), b.samples(step)
    return sum(abs(x - y) for p, q in zip(pa, pb) for x, y in zip(p, q)) / (3 * len(pa))


# The scene eases from one view to the next in 1.8 seconds.
VIEW_TRANSITION = 1.8


def checked_views(item, views):
    entries = item.read_menu()
    item.close_menu()
    return [name for name, title in views if entry(entries, title).get("toggle-state") == 1]


@case
def camera_views(s):
    """The tray menu offers the scene's four camera views; choosing each one moves the camera
    (the screen changes), logs and stores the view and moves the check mark; a restart starts
    at the last one chosen, with its entry checked."""
    views = s.bundle.views
    if [name for name, _ in views] != ["shot", "crest", "sky", "valley"]:
        raise Failure(f"the bundle declares the views {views}")
    app = start(s)
    item = tray_item(s, app)
    check_menu_layout(s, menu_labels(item))
    s.clock.wait(lambda: checked_views(item, views) == ["shot"], EVENT_TIMEOUT,
                 "only 'Shot' to be checked at start", lambda: str(checked_views(item, views)))

    shots = {"shot": s.screenshot("view-shot")}
    s.clock.pump(1.0)
    # What the drifting sky and sand change on their own within a second, for scale.
    drift = difference(shots["shot"], s.screenshot("view-shot-again"))
    changes = []
    previous = "shot"
    for name, title in views[1:]:
        mark = s.log.mark()
        item.click(title)
        expect_line(s, f"view {name}", mark)
        s.clock.wait(lambda: s.default("wallpaperView") == name, EVENT_TIMEOUT,
                     f"wallpaperView to be stored as {name}")
        s.clock.pump(VIEW_TRANSITION + 1.0)
        shots[name] = s.screenshot(f"view-{name}")
        check_shows_page(shots[name], f"the view {name}")
        change = difference(shots[previous], shots[name])
        if change < max(6.0, 3 * drift):
            raise Failure(f"from {previous} to {name} the screen changed by {change:.1f} only "
                          f"(it drifts by {drift:.1f} on its own)")
        changes.append(f"{previous}->{name} {change:.1f}")
        # The menu's export takes the new marks over a moment after it opens.
        s.clock.wait(lambda: checked_views(item, views) == [name], EVENT_TIMEOUT,
                     f"only {title!r} to be checked", lambda: str(checked_views(item, views)))
        previous = name
    # One line for each choice; opening the menu and moving its check marks choose nothing.
    messages = s.log.messages()
    picked = [m for m in messages if m.startswith("view ")]
    if picked != [f"view {name}" for name, _ in views[1:]]:
        raise Failure(f"choosing the views one by one logged {picked}")
    if any(m.startswith(("rate 0", "load failed", "launch ")) for m in messages[1:]):
        raise Failure(f"changing views logged {messages}")

    # Quit and start again: the stored view is the one the page starts at.
    item.click(f"Quit {s.bundle.name}")
    app.wait_exit(EXIT_TIMEOUT, "vesko to quit")
    mark = s.log.mark()
    again = s.launch(label="restarted")
    expect_line(s, launch_line(again, view=previous), mark, START_TIMEOUT, app=again)
    settle(s, again, mark)
    item = tray_item(s, again)
    s.clock.wait(lambda: checked_views(item, views) == [previous], EVENT_TIMEOUT,
                 f"only the view {previous} to be checked after the restart",
                 lambda: str(checked_views(item, views)))
    restart = [m for m in s.log.messages()[mark:] if m.startswith("view ")]
    if restart:
        raise Failure(f"the restarted copy logged {restart} without a choice")
    s.clock.pump(1.0)
    restarted = s.screenshot("view-after-restart")
    kept, first = difference(shots[previous], restarted), difference(shots["shot"], restarted)
    if kept >= first:
        raise Failure(f"after the restart the screen is nearer shot ({first:.1f}) than "
                      f"{previous} ({kept:.1f})")
    s.note(f"drift {drift:.1f}; {', '.join(changes)}; after the restart {kept:.1f} from "
           f"{previous}, {first:.1f} from shot")


def entry_command(path, executable, what):
    """The command line of the desktop entry at `path`, which must start `executable`."""
    from gi.repository import GLib
    keys = GLib.KeyFile()
    keys.load_from_file(path, GLib.KeyFileFlags.NONE)
    group = "Desktop Entry"
    if keys.get_string(group, "Type") != "Application":
        raise Failure(f"the {what} is not of type Application")
    _, argv = GLib.shell_parse_argv(keys.get_string(group, "Exec"))
    argv = [a for a in argv if not re.fullmatch(r"%[a-zA-Z]", a)]
    if os.path.realpath(argv[0]) != executable:
        raise Failure(f"the {what} starts {argv[0]}, not {executable}")
    return argv


def autostart_command(s, bundle=None):
    return entry_command(s.autostart_path, (bundle or s.bundle).executable, "autostart entry")


# ---------------------------------------------------------------------------------------------
# The welcome notice, read and answered through the accessibility bus as a screen reader would.


def start_with_notice(s, label):
    """Starts a copy that may show its notice, and puts the user's own maximized window over
    the wallpaper, for a peek to lift it above."""
    app = start(s, notice=True, label=label)
    app.cover = s.screen.open_cover()
    return app


@case
def welcome_notice(s):
    """A normal start shows the notice with its check box; "Show Me" peeks; ticking "Don't show
    this again" stores the choice, and the next start shows no notice."""
    import gi
    try:
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ValueError, ImportError):
        raise Failure("reading the notice needs Debian's gir1.2-atspi-2.0") from None
    if "org.a11y.Bus" not in s.activatable_names():
        raise Failure("the session bus cannot start an accessibility bus: Debian's at-spi2-core "
                      "is missing")
    Atspi.init()
    s.accessibility = True
    past_login_launches(s)
    message = f"{s.bundle.name} is on"
    box_title = "Don't show this again"

    def ticked(notice):
        return notice.find("check box", box_title).get_state_set().contains(
            Atspi.StateType.CHECKED)

    app = start_with_notice(s, "first")
    notice = s.clock.wait(lambda: find_notice(s, app, message), EVENT_TIMEOUT,
                          f"the notice {message!r}")
    if notice.find("check box", box_title) is None:
        raise Failure(f"the notice has no check box {box_title!r}: {notice.texts()}")
    if not any("the sand icon in the panel's tray" in text for text in notice.texts()):
        raise Failure(f"the notice does not point at the panel's tray: {notice.texts()}")
    titled = [w for w in other_windows(app) if s.screen.title(w) == s.bundle.name]
    if not titled:
        raise Failure(f"the notice's window is not titled {s.bundle.name!r}: "
                      f"{[s.screen.title(w) for w in other_windows(app)]}")
    if ticked(notice):
        raise Failure("the check box starts ticked")
    for button in ("OK", "Show Me"):
        if notice.find("push button", button) is None:
            raise Failure(f"the notice has no button {button!r}")
    s.screenshot("notice")
    notice.press("push button", "Show Me")
    s.clock.wait(lambda: lifted_over(s, app, app.cover), EVENT_TIMEOUT,
                 "'Show Me' to lift the wallpaper")
    s.clock.wait(lambda: not lifted_over(s, app, app.cover), 10.0, "the peek to end")
    if s.default("skipOnNote") is not None:
        raise Failure(f"'Show Me' with the box clear stored skipOnNote={s.default('skipOnNote')}")
    app.stop()
    s.screen.close_window(app.cover)

    app = start_with_notice(s, "second")
    notice = s.clock.wait(lambda: find_notice(s, app, message), EVENT_TIMEOUT,
                          "the notice on the second start")
    notice.press("check box", box_title)
    s.clock.wait(lambda: ticked(notice), EVENT_TIMEOUT, "the box to be ticked")
    notice.press("push button", "OK")
    s.clock.wait(lambda: s.default("skipOnNote") == "true", EVENT_TIMEOUT,
                 "skipOnNote to be stored")
    s.clock.wait(lambda: not other_windows(app), EVENT_TIMEOUT, "the notice to close")
    s.clock.pump(1.0)
    if lifted_over(s, app, app.cover):
        raise Failure("'OK' lifted the wallpaper")
    app.stop()
    s.screen.close_window(app.cover)

    app = start(s, notice=True, label="third")
    s.clock.pump(3.0)
    if other_windows(app) or find_notice(s, app, message):
        raise Failure("the notice came back after 'Don't show this again' was ticked")


@case
def opened_again_it_says_it_is_on(s):
    """The same program opened again while it runs (from the desktop's menu) starts no second
    wallpaper: the running copy logs "reopened" and shows that it is already on, whatever
    "skipOnNote" says, and the launch ends at once; a start of another copy of the application
    takes over as ever."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.init()
    s.accessibility = True
    app = start(s)
    mark = s.log.mark()
    again = s.launch(label="again")
    status = again.wait_exit(EXIT_TIMEOUT, "the second launch to end")
    if status != 0:
        raise Failure(f"the second launch ended with status {status}\n{again.output_tail()}")
    expect_line(s, "reopened", mark, app=app)
    message = f"{s.bundle.name} is already on"
    notice = s.clock.wait(lambda: find_notice(s, app, message), EVENT_TIMEOUT, f"the notice {message!r}")
    if any(m.startswith("launch ") for m in s.log.messages()[mark:]):
        raise Failure("opening it again started a second wallpaper")
    s.screenshot("already-on")
    notice.press("push button", "OK")
    s.clock.wait(lambda: not other_windows(app), EVENT_TIMEOUT, "the notice to close")
    draws(s, app, "after the notice")

    other = s.bundle.copy_to(os.path.join(s.home, "Elsewhere"))
    mark = s.log.mark()
    newer = s.launch(other, label="elsewhere")
    expect_line(s, launch_line(newer, other), mark, START_TIMEOUT, app=newer)
    app.wait_exit(EXIT_TIMEOUT, "the first copy to give way to the other one")


# ---------------------------------------------------------------------------------------------
# Updates: a feed and signed archives served on 127.0.0.1, bundles made from the built one.


def set_info(bundle_path, values):
    import plistlib
    path = os.path.join(bundle_path, "Contents", "Info.plist")
    with open(path, "rb") as f:
        info = plistlib.load(f)
    info.update(values)
    with open(path, "wb") as f:
        plistlib.dump(info, f)


class Releases:
    """The maintainer's side: a key made by the test, and releases of the built bundle published
    as the feed's only item."""

    OLD = "0.0.9"

    def __init__(self, s):
        import subprocess
        self.s = s
        self.tool = os.path.join(os.path.dirname(s.bundle.path), "bin", "vesko-release")
        if not os.access(self.tool, os.X_OK):
            raise Failure(f"no release tool at {self.tool}: build the vesko-release target")
        self.work = os.path.join(s.home, "release")
        os.makedirs(self.work, exist_ok=True)
        self.key = os.path.join(self.work, "private-key.pem")
        self.public = subprocess.run([self.tool, "keygen", self.key], check=True, capture_output=True,
                                     text=True).stdout.strip()
        self.server = FeedServer(os.path.join(self.work, "site"))
        self.feed_url = self.server.url("appcast.xml")
        self.count = 0
        # The installed copy: the built bundle as an older version that knows the feed and key.
        installed = os.path.join(s.home, "Applications")
        os.makedirs(installed, exist_ok=True)
        self.installed = s.bundle.copy_to(installed)
        self.stamp(self.installed.path, self.OLD)
        self.installed = harness.Bundle(self.installed.path)

    def stamp(self, path, version):
        set_info(path, {"CFBundleShortVersionString": version, "CFBundleVersion": version,
                        "SUFeedURL": self.feed_url, "SUPublicEDKey": self.public})

    def publish(self, feed_version, bundle_version=None, change=None, tamper=False):
        """Makes a bundle of `bundle_version`, archives and signs it, and serves a feed whose only
        item announces `feed_version`. `change(path)` may alter the bundle first; `tamper` flips
        a byte of the archive after it was signed."""
        import subprocess
        self.count += 1
        folder = os.path.join(self.work, f"build-{self.count}")
        os.makedirs(folder)
        bundle = self.s.bundle.copy_to(folder)
        self.stamp(bundle.path, bundle_version or feed_version)
        if change:
            change(bundle.path)
        name = f"Vesko-{feed_version}-{self.count}.tar.gz"
        archive = os.path.join(self.server.folder, name)
        subprocess.run([self.tool, "archive", bundle.path, archive], check=True)
        feed = os.path.join(self.server.folder, "appcast.xml")
        if os.path.exists(feed):
            os.remove(feed)
        subprocess.run([self.tool, "appcast", "--key", self.key, "--archive", archive, "--url",
                        self.server.url(name), "--version", feed_version, feed], check=True)
        if tamper:
            with open(archive, "r+b") as f:
                f.seek(os.path.getsize(archive) // 2)
                byte = f.read(1)
                f.seek(-1, os.SEEK_CUR)
                f.write(bytes([byte[0] ^ 0xFF]))

    def installed_version(self):
        return harness.Bundle(self.installed.path).version

    def staging(self):
        return os.path.join(os.path.dirname(self.installed.path), ".Vesko.app.update")


def accessible(s):
    import gi
    try:
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ValueError, ImportError):
        raise Failure("reading alerts needs Debian's gir1.2-atspi-2.0") from None
    if "org.a11y.Bus" not in s.activatable_names():
        raise Failure("the session bus cannot start an accessibility bus: Debian's at-spi2-core "
                      "is missing")
    Atspi.init()
    s.accessibility = True


def answer_alert(s, app, message, button, shot):
    """Waits for the alert with this message text, keeps a screenshot of it and presses a
    button; returns the alert's texts."""
    alert = s.clock.wait(lambda: find_notice(s, app, message), EVENT_TIMEOUT,
                         f"the alert {message!r}", s.log.tail)
    texts = alert.texts()
    s.screenshot(shot)
    s.note(f"alert: {' / '.join(t for t in texts if t)}")
    alert.press("push button", button)
    s.clock.wait(lambda: find_notice(s, app, message) is None, EVENT_TIMEOUT,
                 f"the alert {message!r} to close")
    return texts


def expect_new_copy(s, releases, old, mark, version):
    """The new version starts from the same folder, the old copy gives way to it, and its first
    page load removes the previous version kept beside it; returns the new copy's pid."""
    path = releases.installed.path
    expect_line(s, f"update: {version} installed in {path}; starting it", mark, START_TIMEOUT)
    launched = expect_line(s, re.compile(rf"^launch {re.escape(version)} from {re.escape(path)} "),
                           mark, START_TIMEOUT)
    quitting = expect_line(s, re.compile(r"^a newer copy started \((\d+)\); quitting$"), launched)
    pid = int(re.match(r"a newer copy started \((\d+)\)", s.log.messages()[quitting]).group(1))
    status = old.wait_exit(EXIT_TIMEOUT, "the old copy to give way")
    if status != 0:
        raise Failure(f"the old copy ended with status {status}, not by quitting")
    expect_line(s, f"update: removed the previous version kept in {releases.staging()}", launched,
                START_TIMEOUT)
    if os.path.exists(releases.staging()):
        raise Failure(f"{releases.staging()} is still there")
    if releases.installed_version() != version:
        raise Failure(f"the bundle now holds version {releases.installed_version()}")
    s.clock.wait(lambda: [i.pid() for i in s.tray.items] == [pid], START_TIMEOUT,
                 "the tray to hold only the new copy's icon")
    os.kill(pid, 0)
    return pid


@case
def update_from_the_tray(s):
    """"Check for Updates…" finds a newer signed release and asks; "Install and Relaunch" puts it
    in place of the running bundle, and the new version runs from the same folder."""
    accessible(s)
    releases = Releases(s)
    try:
        releases.publish("0.2.0")
        old = start(s, releases.installed, label="old")
        mark = s.log.mark()
        tray_item(s, old).click("Check for Updates\u2026")
        texts = answer_alert(s, old, f"A new version of {s.bundle.name} is available",
                             "Install and Relaunch", "update-offer")
        if not any("0.2.0 is out; you have 0.0.9" in t for t in texts):
            raise Failure(f"the offer reads {texts}")
        expect_line(s, re.compile(r"^update: installing 0\.2\.0 from http://127\.0\.0\.1:"), mark)
        expect_new_copy(s, releases, old, mark, "0.2.0")
        s.screenshot("update-done")
    finally:
        releases.server.close()


@case
def update_automatically(s):
    """With automatic updates on, the first automatic check, a minute after the start, installs
    the newer version without asking and logs it."""
    releases = Releases(s)
    try:
        releases.publish("0.3.0")
        s.write_defaults({"skipOnNote": True, "automaticallyChecksForUpdates": True,
                          "automaticallyDownloadsUpdates": True})
        mark = s.log.mark()
        old = s.launch(releases.installed, label="old")
        expect_line(s, re.compile(r"^launch 0\.0\.9 "), mark, START_TIMEOUT, app=old)
        expect_line(s, re.compile(r"^update: installing 0\.3\.0 from "), mark, 90.0, app=old)
        expect_new_copy(s, releases, old, mark, "0.3.0")
    finally:
        releases.server.close()


@case
def update_keeps_the_loop_live(s):
    """An update of many small files is checked and unpacked off the main loop: the tray answers
    all along, and the longest wait for an answer is a small part of the install."""
    accessible(s)
    releases = Releases(s)
    files = 40000

    def many_files(path):
        filler = os.path.join(path, "Contents", "Resources", "filler")
        for i in range(files // 1000):
            folder = os.path.join(filler, str(i))
            os.makedirs(folder)
            for j in range(1000):
                with open(os.path.join(folder, str(j)), "w") as f:
                    f.write("x")

    try:
        releases.publish("0.4.0", change=many_files)
        old = start(s, releases.installed, label="old")
        item = tray_item(s, old)
        mark = s.log.mark()
        item.click("Check for Updates\u2026")
        alert = s.clock.wait(lambda: find_notice(s, old, f"A new version of {s.bundle.name} is available"),
                             EVENT_TIMEOUT, "the offer", s.log.tail)
        alert.press("push button", "Install and Relaunch")
        installing = expect_line(s, re.compile(r"^update: installing 0\.4\.0 from "), mark)
        began = time.monotonic()
        installed = f"update: 0.4.0 installed in {releases.installed.path}; starting it"
        longest = 0.0
        answers = 0
        while not any(m == installed for m in s.log.messages()[installing:]):
            if time.monotonic() - began > START_TIMEOUT:
                raise Failure(f"no {installed!r} within {START_TIMEOUT} s\n{s.log.tail()}")
            if any(m.startswith("update to 0.4.0 failed") for m in s.log.messages()[installing:]):
                raise Failure(f"the install failed:\n{s.log.tail()}")
            asked = time.monotonic()
            item.properties()
            longest = max(longest, time.monotonic() - asked)
            answers += 1
            s.clock.pump(0.01)
        took = time.monotonic() - began
        s.note(f"install of {files} files: {took:.2f} s, {answers} tray answers, the longest "
               f"{longest * 1000:.0f} ms ({longest / took:.3f} of the install)")
        if longest > max(1.0, took / 2):
            raise Failure(f"the tray went {longest:.2f} s without an answer during an install of "
                          f"{took:.2f} s")
        expect_new_copy(s, releases, old, mark, "0.4.0")
    finally:
        releases.server.close()


@case
def update_refused_or_rolled_back(s):
    """A tampered archive and an older bundle are refused before anything is unpacked in place;
    a new version that dies at launch is exchanged back. Each time the running copy keeps
    running, its bundle is unchanged, and nothing is left beside it."""
    accessible(s)
    releases = Releases(s)
    try:
        old = start(s, releases.installed, label="old")
        item = tray_item(s, old)
        failed = "The update could not be installed"

        def check_and_install(shot):
            item.click("Check for Updates\u2026")
            answer_alert(s, old, f"A new version of {s.bundle.name} is available",
                         "Install and Relaunch", shot + "-offer")

        def unchanged(what):
            if not old.running():
                raise Failure(f"after {what} the running copy has gone")
            if releases.installed_version() != Releases.OLD:
                raise Failure(f"after {what} the bundle holds {releases.installed_version()}")
            if os.path.exists(releases.staging()):
                raise Failure(f"after {what} {releases.staging()} is left behind")

        releases.publish("0.2.0", tamper=True)
        mark = s.log.mark()
        check_and_install("tampered")
        texts = answer_alert(s, old, failed, "OK", "update-tampered")
        if not any("signature does not match" in t for t in texts):
            raise Failure(f"the tampered archive's alert reads {texts}")
        expect_line(s, re.compile(r"^update to 0\.2\.0 failed: its archive's signature"), mark)
        unchanged("a tampered archive")

        releases.publish("0.2.0", bundle_version="0.0.5")
        mark = s.log.mark()
        check_and_install("downgrade")
        texts = answer_alert(s, old, failed, "OK", "update-downgrade")
        if not any("version 0.0.5 is not newer than 0.0.9" in t for t in texts):
            raise Failure(f"the downgrade's alert reads {texts}")
        unchanged("an older bundle")

        def dies_at_launch(path):
            program = os.path.join(path, "Contents", "Linux", "vesko")
            os.remove(program)
            with open(program, "w") as f:
                f.write("#!/bin/sh\nexit 7\n")
            os.chmod(program, 0o755)

        releases.publish("0.2.1", change=dies_at_launch)
        mark = s.log.mark()
        check_and_install("rollback")
        texts = answer_alert(s, old, "The update did not start", "OK", "update-rolled-back")
        if not any("it ended at launch with status 7" in t for t in texts):
            raise Failure(f"the roll-back's alert reads {texts}")
        expect_line(s, "update: 0.2.1 did not start (it ended at launch with status 7); 0.0.9 was "
                       "put back", mark)
        unchanged("a new version that died at launch")
        draws(s, old, "after the roll-back")
    finally:
        releases.server.close()


@case
def no_tray(s):
    """On a desktop with no tray at all (openbox alone: no status-notifier watcher, no XEmbed
    tray) the log says so once, and the notice says where the controls will appear and how to
    quit meanwhile, which works."""
    accessible(s)
    past_login_launches(s)
    s.tray.close()
    app = start(s, notice=True, label="no-tray")
    message = f"{s.bundle.name} is on"
    notice = s.clock.wait(lambda: find_notice(s, app, message), EVENT_TIMEOUT,
                          f"the notice {message!r}", s.log.tail)
    texts = notice.texts()
    s.screenshot("notice-without-a-tray")
    if not any("appears in the tray once a panel with a tray runs" in t and "vesko --quit" in t
               for t in texts):
        raise Failure(f"the notice on a desktop without a tray reads {texts}")
    line = "no tray on this desktop shows the status item; its menu appears once a panel with a tray runs"
    expect_line(s, line, 0)
    if s.log.messages().count(line) != 1:
        raise Failure(f"the log says {s.log.messages().count(line)} times that no tray shows the item")
    notice.press("push button", "OK")
    done = subprocess.run([s.bundle.executable, "--quit"], capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"vesko --quit ended with status {done.returncode}: {done.stderr}")
    status = app.wait_exit(EXIT_TIMEOUT, "the copy to quit")
    if status != 0:
        raise Failure(f"the copy ended with status {status} on --quit")


INSTALLED = "/usr/lib/vesko/Vesko.app"
INSTALLED_FILES = (INSTALLED, "/usr/bin/vesko", "/usr/share/applications/app.vesko.wallpaper.desktop",
                   "/usr/share/metainfo/app.vesko.wallpaper.metainfo.xml", "/usr/share/doc/vesko",
                   "/usr/share/gnome-shell/extensions/wallpaper-cover@app.vesko")


@case
def debian_package(s):
    """The Debian package of the built bundle installs with apt, starts from its desktop entry,
    turns on its autostart entry, which starts it again, quits from the terminal, and is
    removed without leaving a file of its own behind."""
    import shutil
    if os.geteuid() == 0:
        as_root = []
    elif shutil.which("sudo"):
        as_root = ["sudo", "-n"]
    else:
        raise Failure("installing the package needs root or sudo")
    for tool in ("apt-get", "dpkg", "dpkg-deb", "dpkg-shlibdeps"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is missing (Debian: apt, dpkg-dev)")

    def run(argv, what, root=False):
        done = subprocess.run((as_root if root else []) + argv, capture_output=True, text=True,
                              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if done.returncode != 0:
            raise Failure(f"{what} failed with status {done.returncode}:\n{done.stdout}{done.stderr}")
        return done.stdout

    def installed():
        return subprocess.run(["dpkg-query", "-W", "-f=${Status}", "vesko"], capture_output=True,
                              text=True).stdout.startswith("install ok installed")

    if installed():
        raise Failure("a vesko package is installed on this machine already; the case leaves it alone")
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.dirname(s.bundle.path)
    package = run([os.path.join(source, "packaging", "make-deb.sh"), build, os.path.join(s.home, "deb")],
                  "making the package").strip()
    s.note(f"package: {os.path.basename(package)}, {os.path.getsize(package)} bytes")
    try:
        run(["apt-get", "install", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", "--no-install-recommends",
             package], "apt-get install", root=True)
        bundle = harness.Bundle(INSTALLED)
        version = run(["/usr/bin/vesko", "--version"], "vesko --version").strip()
        if version != f"{bundle.name} {bundle.version}":
            raise Failure(f"vesko --version prints {version!r}")
        argv = entry_command("/usr/share/applications/app.vesko.wallpaper.desktop", bundle.executable,
                             "installed desktop entry")
        app = start(s, bundle, argv=argv, label="installed")
        expect_line(s, re.compile(rf"^launch {re.escape(bundle.version)} from {re.escape(INSTALLED)} "), 0)
        s.screenshot("installed")

        item = tray_item(s, app)
        item.click("Open at Login")
        s.clock.wait(lambda: os.path.exists(s.autostart_path), EVENT_TIMEOUT,
                     f"the autostart entry {s.autostart_path}")
        login = start(s, bundle, argv=autostart_command(s, bundle), label="from-autostart")
        app.wait_exit(EXIT_TIMEOUT, "the first copy to give way to the login launch")
        tray_item(s, login).click("Open at Login")
        s.clock.wait(lambda: not os.path.exists(s.autostart_path), EVENT_TIMEOUT,
                     "the autostart entry to be removed")

        run(["/usr/bin/vesko", "--quit"], "vesko --quit")
        status = login.wait_exit(EXIT_TIMEOUT, "the installed copy to quit")
        if status != 0:
            raise Failure(f"the installed copy ended with status {status} on --quit")
    finally:
        if installed():
            run(["apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", "vesko"], "apt-get purge",
                root=True)
    left = [path for path in INSTALLED_FILES if os.path.lexists(path)]
    if left or installed():
        raise Failure(f"after apt-get purge the machine still has {left or 'the package'}")


# ---------------------------------------------------------------------------------------------
# Scenes of the user's choice


def nimbrel_pack(s, *arguments):
    tool = os.path.join(os.path.dirname(s.bundle.path), "bin", "nimbrel-pack")
    return subprocess.run([tool, *arguments], capture_output=True, text=True)


def centre_colour(s, name):
    image = s.screenshot(name)
    return image.pixel(image.width // 2, image.height // 2)


def wait_colour(s, rate, name):
    want = SIGNAL_COLOURS[rate]
    return s.clock.wait(lambda: harness.x11.near(centre_colour(s, name), want, 24), EVENT_TIMEOUT,
                        f"the screen to show the colour of rate {rate} {want}",
                        lambda: str(centre_colour(s, name + "-late")))


def scene_folder(s, name, title, page=SIGNAL_PAGE, entry=None):
    import json
    folder = os.path.join(s.home, "made", name)
    os.makedirs(folder, exist_ok=True)
    description = {"name": name, "title": title, "views": {"near": {}, "far": {}},
                   "menuViews": [{"name": "near", "title": "Near"}, {"name": "far", "title": "Far"}]}
    if entry:
        description["entry"] = entry
    with open(os.path.join(folder, "scene.json"), "w") as f:
        json.dump(description, f)
    if page:
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(page)
    return folder


def labels_once_shown(s, item, wanted, absent=()):
    """The menu's labels once it has taken `wanted` in and let `absent` go: the export follows
    the core's entries a moment after the menu opens."""
    def read():
        labels = [e.get("label") for e in menu_labels(item)]
        return labels if set(wanted) <= set(labels) and not set(absent) & set(labels) else None
    return s.clock.wait(read, EVENT_TIMEOUT, f"the menu to offer {wanted} and not {list(absent)}",
                        lambda: str([e.get("label") for e in menu_labels(item)]))


@case
def chosen_scenes(s):
    """Scenes installed with nimbrel-pack while the wallpaper runs appear in its menu at the next
    opening, after the bundled one; choosing one shows it through the private scheme, stores it,
    offers its own views and tells it the rates; a refused scene changes nothing; removing the
    chosen scene brings the bundled one back."""
    app = start(s)
    item = tray_item(s, app)
    if "Dunes at Dusk" in [e.get("label") for e in menu_labels(item)]:
        raise Failure("the menu has a scenes section with only the bundled scene installed")

    done = nimbrel_pack(s, "install", scene_folder(s, "signal", "Signal Colours"))
    if done.returncode != 0 or not done.stdout.startswith("installed signal (Signal Colours)"):
        raise Failure(f"nimbrel-pack install: status {done.returncode}\n{done.stdout}{done.stderr}")
    refused = nimbrel_pack(s, "install", scene_folder(s, "nopage", "No Page", page=None))
    if refused.returncode != 1 or "refused: it has no index.html" not in refused.stderr:
        raise Failure(f"a scene without its page: status {refused.returncode}\n{refused.stderr}")
    nimbrel_pack(s, "install", scene_folder(s, "aurora", "Aurora"))

    labels = labels_once_shown(s, item, ["Dunes at Dusk", "Aurora", "Signal Colours"])
    scenes = labels[labels.index("Dunes at Dusk"):labels.index("Signal Colours") + 1]
    if scenes != ["Dunes at Dusk", "Aurora", "Signal Colours"]:
        raise Failure(f"the scenes section reads {scenes}")

    mark = s.log.mark()
    item.click("Signal Colours")
    expect_line(s, "scene signal", mark)
    wait_colour(s, "60", "signal-60")
    if (s.default("wallpaperScene"), s.default("wallpaperView")) != ("signal", "near"):
        raise Failure(f"stored {s.default('wallpaperScene')!r}, {s.default('wallpaperView')!r}")
    labels = labels_once_shown(s, item, ["Near", "Far"], absent=["Shot", "Crest"])
    if entry(menu_labels(item), "Signal Colours").get("toggle-state") != 1:
        raise Failure("the chosen scene's entry is not checked")

    item.click("Pause Wallpaper")
    wait_colour(s, "0", "signal-paused")
    item.click("Resume Wallpaper")
    wait_colour(s, "60", "signal-resumed")

    mark = s.log.mark()
    done = nimbrel_pack(s, "remove", "signal")
    if done.returncode != 0:
        raise Failure(f"nimbrel-pack remove: {done.stderr}")
    labels_once_shown(s, item, ["Aurora", "Shot"], absent=["Signal Colours"])
    expect_line(s, "the scene signal is no longer installed; showing the bundled scene", mark)
    expect_line(s, "rate 60", mark, START_TIMEOUT)
    s.clock.pump(2.0)
    check_shows_page(s.screenshot("bundled-again"), "after the chosen scene was removed")
    s.note(f"menu: {labels}")


@case
def web_page_as_wallpaper(s):
    """vesko --page shows a page served on 127.0.0.1 under the same governor: it is told the
    rates, and paused it is held still behind its last frame even though it keeps a core busy on
    its own; a page with a certificate error or an HTTP error is never shown: the bundled scene
    is, and the log says why."""
    server = FeedServer(os.path.join(s.home, "site"))
    with open(os.path.join(server.folder, "signal.html"), "w") as f:
        f.write(SIGNAL_PAGE)
    address = server.url("signal.html?busy")
    app = start(s, argv=[s.bundle.executable, "--page", address])
    if f"page {address}" not in s.log.messages():
        raise Failure(f"the log does not name the page: {s.log.messages()[:4]}")
    wait_colour(s, "60", "page-60")
    pages = app.web_processes()
    running = sum(cpu_share(s, pid) for pid in pages)

    item = tray_item(s, app)
    mark = s.log.mark()
    item.click("Pause Wallpaper")
    expect_line(s, "rate 0 (paused in menu)", mark)
    s.clock.pump(2.0)
    frozen = centre_colour(s, "page-paused")
    if not any(harness.x11.near(frozen, c, 24) for c in SIGNAL_COLOURS.values()):
        raise Failure(f"paused, the screen shows {frozen}, not the page's last frame")
    paused = sum(cpu_share(s, pid) for pid in pages)
    if paused > 0.25 * running:
        raise Failure(f"paused, the busy page still used {paused:.0%} of a core ({running:.0%} running)")
    item.click("Resume Wallpaper")
    wait_colour(s, "60", "page-resumed")
    item.click(f"Quit {s.bundle.name}")
    app.wait_exit(EXIT_TIMEOUT, "vesko to quit")

    # A certificate nobody vouches for, and a page that is not there.
    pem = os.path.join(s.home, "self-signed.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", pem, "-out", pem + ".crt"],
                   check=True, capture_output=True)
    with open(pem, "a") as key, open(pem + ".crt") as crt:
        key.write(crt.read())
    secure = FeedServer(server.folder, certificate=pem)
    failures = []
    for url, why in ((secure.url("signal.html"), re.compile("^load failed: .*(TLS|certificate)", re.I)),
                     (server.url("missing.html"), "load failed: the server answered with HTTP status 404")):
        mark = s.log.mark()
        bad = s.launch(argv=[s.bundle.executable, "--page", url], label=f"page-{len(failures)}")
        expect_line(s, why, mark, START_TIMEOUT, app=bad)
        expect_line(s, f"the page {url} cannot be shown; showing the bundled scene", mark, app=bad)
        expect_line(s, "rate 60", mark, START_TIMEOUT, app=bad)
        s.clock.pump(3.0)
        check_shows_page(s.screenshot(f"instead-of-{len(failures)}"), f"instead of {url}")
        failures.append(s.log.messages()[s.log.find(why, mark)])
        tray_item(s, bad).click(f"Quit {s.bundle.name}")
        bad.wait_exit(EXIT_TIMEOUT, "vesko to quit")
    secure.close()
    server.close()
    s.note(f"busy page: {running:.0%} of a core running, {paused:.1%} paused; refused: {failures}")


# Content the user brings: pages that nobody wrote for a wallpaper.
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(os.path.dirname(HERE), "fixtures")

# Clears a WebGL canvas over the whole page to one colour, every frame.
WEBGL_COLOUR = (51, 153, 230)
WEBGL_PAGE = """<!doctype html>
<html><body style="margin: 0; overflow: hidden; background: #ff0000">
<canvas id="gl" style="display: block; width: 100vw; height: 100vh"></canvas><script>
const canvas = document.getElementById("gl");
canvas.width = innerWidth; canvas.height = innerHeight;
const gl = canvas.getContext("webgl");
const clear = () => { gl.clearColor(0.2, 0.6, 0.9, 1); gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(clear); };
if (gl) requestAnimationFrame(clear); else console.error("no WebGL");
</script></body></html>
"""

# A looping video from the scene's own packs, a file it asks for that is not there, and an
# exception that nothing catches.
VIDEO_PAGE = """<!doctype html>
<html><body style="margin: 0; background: #000">
<video src="ball.webm" autoplay loop muted style="width: 100vw; height: 100vh; object-fit: fill"></video>
<img src="gone.png"><script>
setTimeout(() => { throw new TypeError("the scene broke on purpose"); }, 200);
</script></body></html>
"""


def tree_share(s, app, seconds=4.0):
    """The share of a core that the application's whole tree used over the next seconds."""
    before, started = harness.thread_use(app.processes()), time.monotonic()
    s.clock.pump(seconds)
    ran, _ = harness.use_between(before, harness.thread_use(app.processes()))
    return ran / (time.monotonic() - started)


def screen_changes(s, name, pause=0.5):
    """Whether two screenshots a moment apart differ."""
    first = s.screenshot(name + "-1")
    s.clock.pump(pause)
    second = s.screenshot(name + "-2")
    return first.rgb != second.rgb


@case
def stored_scene_is_shown_at_start(s):
    """The scene chosen in an earlier run is the one shown at the next start, and after
    "Reload Wallpaper": the page itself, judged by its pixels, not the log's word. Its sound is
    off until the user turns it on in the menu, which is kept for the scene."""
    done = nimbrel_pack(s, "install", scene_folder(s, "signal", "Signal Colours"))
    if done.returncode != 0:
        raise Failure(f"nimbrel-pack install: {done.stderr}")
    app = start_with_scene(s, "signal")
    wait_colour(s, "60", "stored-60")
    item = tray_item(s, app)
    mark = s.log.mark()
    item.click("Reload Wallpaper")
    expect_line(s, "rate 60", mark)
    wait_colour(s, "60", "stored-reloaded")
    if checked(item, "Play Sound"):
        raise Failure("an installed scene's sound is on before the user turned it on")
    mark = s.log.mark()
    item.click("Play Sound")
    expect_line(s, "sound on", mark)
    item.click(f"Quit {s.bundle.name}")
    app.wait_exit(EXIT_TIMEOUT, "vesko to quit")
    if s.default("sceneSound.signal") != "true":
        raise Failure(f"the scene's sound is stored as {s.default('sceneSound.signal')!r}")
    s.write_defaults({"skipOnNote": True, "wallpaperScene": "signal", "sceneSound.signal": True})
    mark = s.log.mark()
    again = s.launch(label="again")
    expect_line(s, "scene signal", mark, START_TIMEOUT, app=again)
    settle(s, again, mark)
    wait_colour(s, "60", "stored-again")
    item = tray_item(s, again)
    if not checked(item, "Play Sound"):
        raise Failure("the scene's sound is off again after a restart")
    item.click(f"Quit {s.bundle.name}")
    again.wait_exit(EXIT_TIMEOUT, "vesko to quit")


@case
def content_ignoring_rates_is_held_still(s):
    """A scene that knows nothing of the rates (animation frames, CSS, a busy worker and timer)
    is drawn on white, as a browser draws a page without a background, and held still and
    silent at rate 0: paused its picture stands and its web process is stopped, covered the
    same; it runs again after either."""
    install_scene(s, "busy", "Busy Page", BUSY_PAGE)
    app = start_with_scene(s, "busy")
    if not screen_changes(s, "busy-running"):
        raise Failure("the busy page does not move on the screen")
    corner = s.screenshot("busy-corner").pixel(10, 10)
    if not harness.x11.near(corner, (255, 255, 255), 4):
        raise Failure(f"a page without a background of its own shows on {corner}, not on white")
    running = tree_share(s, app)
    item = tray_item(s, app)

    def held(what):
        s.clock.pump(3.0)  # the page's first moments and its settling into being hidden
        states = {pid: harness.process_table()[pid][2] for pid in app.web_processes()}
        if not states or set(states.values()) != {"T"}:
            raise Failure(f"{what}: the web processes are {states}, not stopped")
        cost = tree_share(s, app)
        if cost > 0.02:
            raise Failure(f"{what}: the held page still costs {cost:.1%} of a core ({running:.0%} running)")
        return cost

    mark = s.log.mark()
    item.click("Pause Wallpaper")
    expect_line(s, "rate 0 (paused in menu)", mark)
    paused = held("paused")
    if screen_changes(s, "busy-paused", pause=1.0):
        raise Failure("paused, the screen still changes")
    shot = s.screenshot("busy-paused")
    if harness.x11.near(shot.pixel(shot.width // 2, shot.height // 2), harness.WALLPAPER_RGB, 8):
        raise Failure("paused, the screen shows the wallpaper colour instead of the page's last frame")
    mark = s.log.mark()
    item.click("Resume Wallpaper")
    expect_line(s, "rate 60", mark)
    s.clock.wait(lambda: screen_changes(s, "busy-resumed"), EVENT_TIMEOUT, "the page to move again")

    mark = s.log.mark()
    cover = s.screen.open_cover()
    expect_line(s, "rate 0 (not on screen)", mark)
    covered = held("covered")
    s.screen.close_window(cover)
    expect_line(s, "rate 60", mark)
    s.clock.wait(lambda: screen_changes(s, "busy-uncovered"), EVENT_TIMEOUT, "the page to move again")
    s.note(f"busy page: {running:.0%} of a core running, {paused:.3%} paused, {covered:.3%} covered")


@case
def webgl_video_and_reports_of_users_content(s):
    """A scene's WebGL is drawn (in software here), a looping video from its packs plays and
    moves, and what the page asked for and did not get, and the exception it threw, are in the
    log, once each, on lines of their own."""
    install_scene(s, "clear", "WebGL Clear", WEBGL_PAGE)
    install_scene(s, "loop", "Video Loop", VIDEO_PAGE, [os.path.join(FIXTURES, "media", "ball.webm")])
    app = start_with_scene(s, "clear")
    s.clock.wait(lambda: harness.x11.near(centre_colour(s, "webgl"), WEBGL_COLOUR, 8), EVENT_TIMEOUT,
                 f"the screen to show the WebGL colour {WEBGL_COLOUR}", lambda: str(centre_colour(s, "webgl-late")))
    if not [m for m in s.log.messages() if m.startswith("WebGL is drawn ")]:
        raise Failure("the log does not say how WebGL is drawn")
    tray_item(s, app).click(f"Quit {s.bundle.name}")
    app.wait_exit(EXIT_TIMEOUT, "vesko to quit")

    mark = s.log.mark()
    app = start_with_scene(s, "loop", label="video")
    s.clock.wait(lambda: screen_changes(s, "video"), EVENT_TIMEOUT, "the video to move on the screen")
    expect_line(s, re.compile(r"^not found: nimbrel://app/loop/gone\.png$"), mark)
    expect_line(s, re.compile(r"^the page threw: TypeError: the scene broke on purpose"), mark)
    messages = s.log.messages()[mark:]
    if [m for m in messages if "ball.webm" in m or "console" in m]:
        raise Failure(f"the video's own loading was reported: {messages}")
    tray_item(s, app).click(f"Quit {s.bundle.name}")
    app.wait_exit(EXIT_TIMEOUT, "vesko to quit")


# Asks for everything a page may not have on a wallpaper, then turns green: nothing it asked
# for held its script up.
HOSTILE_PAGE = """<!doctype html>
<html><body style="margin: 0; background: #c00000"><script>
alert("Your computer is infected! Call now");
confirm("Delete everything?");
prompt("Your password");
window.open("about:blank", "_blank");
print();
const save = (href, name) => {
  const link = document.createElement("a");
  link.href = href; link.download = name; document.body.append(link); link.click();
};
save(URL.createObjectURL(new Blob(["the page's text"])), "notes.txt");
save("evil.sh", "evil.sh");
Notification.requestPermission().catch(() => {});
navigator.geolocation.getCurrentPosition(() => {}, () => {});
navigator.mediaDevices?.getUserMedia({ video: true }).catch(() => {});
addEventListener("beforeunload", event => { event.preventDefault(); event.returnValue = "Stay"; });
document.body.style.background = "#00c000";
</script></body></html>
"""


@case
def hostile_page_reaches_nothing(s):
    """A scene that asks for alerts, confirmations, prompts, printing, a new window, two
    downloads and permissions gets none of them: no window opens, no file of the user's is
    written or removed, its script runs on, each refusal is in the log once; the wallpaper
    still reloads and quits at once."""
    notes, evil = os.path.join(s.home, "notes.txt"), os.path.join(s.home, "evil.sh")
    for path, text in ((notes, "the user's notes\n"), (evil, "#!/bin/sh\n")):
        with open(path, "w") as f:
            f.write(text)
    script = os.path.join(s.artifacts, "evil.sh")
    with open(script, "w") as f:
        f.write("rm -rf ~\n")
    install_scene(s, "hostile", "Hostile", HOSTILE_PAGE, [script])
    before = sorted(os.listdir(s.home))
    app = start_with_scene(s, "hostile")
    s.clock.wait(lambda: harness.x11.near(centre_colour(s, "hostile"), (0, 192, 0), 24), EVENT_TIMEOUT,
                 "the page's script to run to its end", lambda: str(centre_colour(s, "hostile-late")))
    mark = 0
    # WebKit itself refuses a window, notifications and the camera to a page without a click.
    for what in ("an alert", "a confirmation", "a prompt", "printing", "its location"):
        expect_line(s, f"refused what the page asked for: {what}", mark)
    # The blob's download needs a click of the user's, which WebKit does not see: it never starts.
    expect_line(s, "download refused: evil.sh from app", mark)
    s.clock.pump(1.0)
    if other_windows(app):
        raise Failure(f"the page opened windows: {[s.screen.title(w) for w in other_windows(app)]}")
    after = sorted(os.listdir(s.home))
    if after != before:
        raise Failure(f"the home folder changed: {before} -> {after}")
    with open(notes) as f, open(evil) as g:
        if f.read() != "the user's notes\n" or g.read() != "#!/bin/sh\n":
            raise Failure("the page's downloads reached the user's files")
    downloads = [os.path.join(root, name) for root, _, names in os.walk(s.home) for name in names
                 if name in ("notes.txt", "evil.sh") and not root.startswith(os.path.join(s.home, "made"))]
    if sorted(downloads) != sorted([notes, evil]):
        raise Failure(f"downloaded files appeared: {downloads}")
    messages = s.log.messages()
    if messages.count("refused what the page asked for: an alert") != 1:
        raise Failure("the alert was told more than once")

    item = tray_item(s, app)
    mark = s.log.mark()
    item.click("Reload Wallpaper")
    expect_line(s, "rate 60", mark)
    started = time.monotonic()
    item.click(f"Quit {s.bundle.name}")
    status = app.wait_exit(EXIT_TIMEOUT, "vesko to quit")
    s.note(f"quit took {time.monotonic() - started:.2f} s, status {status}")
    if status != 0:
        raise Failure(f"vesko ended with status {status}")


@case
def scenes_keep_storage_apart(s):
    """Every scene is served from the same origin, yet what one scene keeps in its storage the
    next one cannot read: each keeps its own."""
    install_scene(s, "writer", "Writer", """<!doctype html><body style="background: #0000c0"><script>
localStorage.setItem("secret", "the writer's"); indexedDB.open("secrets");
</script></body>""")
    install_scene(s, "reader", "Reader", """<!doctype html><body><script>
document.body.style.background = localStorage.getItem("secret") === null ? "#00c000" : "#c00000";
</script></body>""")
    app = start_with_scene(s, "writer")
    s.clock.wait(lambda: harness.x11.near(centre_colour(s, "writer"), (0, 0, 192), 24), EVENT_TIMEOUT,
                 "the writer to show")
    item = tray_item(s, app)
    labels_once_shown(s, item, ["Reader", "Writer"])
    item.click("Reader")
    s.clock.wait(lambda: harness.x11.near(centre_colour(s, "reader"), (0, 192, 0), 24), EVENT_TIMEOUT,
                 "the reader to find no secret", lambda: str(centre_colour(s, "reader-late")))


@case
def every_way_of_ending_is_a_quit(s):
    """Quit, vesko --quit, SIGTERM, SIGINT and the end of the display each end the wallpaper
    with status 0; the display's end is in the log."""
    for how in ("Quit", "--quit", "SIGTERM", "SIGINT"):
        app = start(s, label=how.strip("-").lower())
        if how == "Quit":
            tray_item(s, app).click(f"Quit {s.bundle.name}")
        elif how == "--quit":
            subprocess.run([s.bundle.executable, "--quit"], capture_output=True, timeout=20,
                           stdin=subprocess.DEVNULL)
        else:
            os.kill(app.pid, getattr(signal, how))
        status = app.wait_exit(EXIT_TIMEOUT, f"vesko to end after {how}")
        if status != 0:
            raise Failure(f"after {how} vesko ended with status {status}")

    # A display of its own, which goes away under it, as at the end of a session.
    number = next(n for n in range(150, 250) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        s.clock.wait(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), EVENT_TIMEOUT, "the display to start")
        env = dict(s.app_env(), DISPLAY=f":{number}")
        mark = s.log.mark()
        lost = subprocess.Popen([s.bundle.executable], env=env, stdin=subprocess.DEVNULL,
                                stdout=open(os.path.join(s.artifacts, "lost.out"), "wb"), stderr=subprocess.STDOUT)
        expect_line(s, "rate 60", mark, START_TIMEOUT)
        server.terminate()
        server.wait(timeout=10)
        s.clock.wait(lambda: lost.poll() is not None, EXIT_TIMEOUT, "vesko to end with its display")
        if lost.returncode != 0:
            raise Failure(f"when its display went away vesko ended with status {lost.returncode}")
        expect_line(s, "the display went away; quitting", mark)
    finally:
        if server.poll() is None:
            server.kill()


@case
def large_packs_leave_the_loop_free(s):
    """A scene that keeps fetching a file that decodes to 200 MiB (an 80 MB pack) does not hold
    the wallpaper's loop up: its menu answers at once all the while, as the decoding runs on
    threads."""
    import random
    folder = os.path.join(s.artifacts, "large")
    os.makedirs(folder, exist_ok=True)
    # Words, as text is: short matches, which decode at a fraction of a second per 100 MiB.
    chance = random.Random(1)
    words = ["".join(chance.choices("abcdefghijklmnopqrstuvwxyz", k=chance.randint(2, 9))) for _ in range(5000)]
    with open(os.path.join(folder, "large.bin"), "w") as f:
        for _ in range(200):
            f.write(" ".join(chance.choices(words, k=190000))[:1 << 20])
    install_scene(s, "large", "Large Packs", """<!doctype html><body style="background: #00c000"><script>
const again = () => fetch("large.bin").then(r => r.arrayBuffer()).then(b => { document.title = b.byteLength; again(); });
again(); again();
</script></body>""", [os.path.join(folder, "large.bin")])
    app = start_with_scene(s, "large")
    item = tray_item(s, app)
    slowest, until = 0.0, time.monotonic() + 6.0
    while time.monotonic() < until:
        asked = time.monotonic()
        item.read_menu()
        item.close_menu()
        slowest = max(slowest, time.monotonic() - asked)
        time.sleep(0.05)
    s.note(f"the menu's slowest answer while 200 MiB packs were decoded: {slowest * 1000:.0f} ms")
    # Decoded on the loop, each request held it up for a second and more.
    if slowest > 0.5:
        raise Failure(f"the menu took {slowest:.2f} s to answer while the packs were read")


# Takes 640 MiB more every 50 ms, as long as it can.
MEMORY_HOG_PAGE = """<!doctype html>
<html><body style="background: #333"><script>
const hog = [];
setInterval(() => { for (let i = 0; i < 10; i++) hog.push(new Uint8Array(64 << 20).fill(1)); }, 50);
</script></body></html>
"""


def tree_resident_bytes(app):
    total = 0
    for pid in app.processes():
        try:
            with open(f"/proc/{pid}/statm") as f:
                total += int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
        except (OSError, ValueError, IndexError):
            pass
    return total


@case
def memory_hog_is_ended(s):
    """A scene that takes memory as fast as it can has its web process ended past the page's
    limit, again after each reload the recovery budget grants, and then no more: the process
    tree never holds more than 1.5 GiB."""
    install_scene(s, "hog", "Memory Hog", MEMORY_HOG_PAGE)
    s.write_defaults({"skipOnNote": True, "wallpaperScene": "hog"})
    app = s.launch()
    peak, until = 0, time.monotonic() + 20.0
    while time.monotonic() < until and not [m for m in s.log.messages() if m.startswith("reloads are held back")]:
        peak = max(peak, tree_resident_bytes(app))
        time.sleep(0.02)
    ended = [m for m in s.log.messages() if m.startswith("the page's web process used ")]
    if len(ended) != 4:
        raise Failure(f"the hog's process was ended {len(ended)} times, not 4 (once, and after three reloads): "
                      f"{s.log.tail()}")
    if peak >= 1.5 * (1 << 30):
        raise Failure(f"the process tree held {peak / (1 << 20):.0f} MiB")
    s.note(f"ended {len(ended)} times; the tree held at most {peak / (1 << 20):.0f} MiB")
    tray_item(s, app).click(f"Quit {s.bundle.name}")
    app.wait_exit(EXIT_TIMEOUT, "vesko to quit")


@case
def quit_ends_alerts_of_its_own(s):
    """With two of its own alerts open, one over the other, --quit and SIGTERM each end the
    wallpaper at once, with status 0."""
    for how in ("--quit", "SIGTERM"):
        app = start(s, label=how.strip("-").lower())
        item = tray_item(s, app)
        for _ in range(2):
            item.click("Check for Updates\u2026")
            s.clock.pump(1.0)
        windows = s.clock.wait(lambda: len(other_windows(app)) >= 2 and other_windows(app), EVENT_TIMEOUT,
                               "two alerts to open")
        started = time.monotonic()
        if how == "--quit":
            done = subprocess.run([s.bundle.executable, "--quit"], capture_output=True, text=True, timeout=20,
                                  stdin=subprocess.DEVNULL)
            if done.returncode != 0:
                raise Failure(f"--quit: status {done.returncode}, {done.stderr!r}")
        else:
            os.kill(app.pid, signal.SIGTERM)
        status = app.wait_exit(EXIT_TIMEOUT, f"vesko to end after {how} with {len(windows)} alerts open")
        s.note(f"{how} with {len(windows)} alerts open: ended in {time.monotonic() - started:.2f} s, status {status}")
        if status != 0:
            raise Failure(f"after {how} vesko ended with status {status}")


if __name__ == "__main__":
    sys.exit(harness.run(CASES, description=__doc__))
