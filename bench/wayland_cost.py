#!/usr/bin/python3
"""What a frame of the wallpaper costs on Wayland beside X11, in one run: the CPU time of the
application's own process (the UI side, which takes each frame the web process draws to the
screen) and of the WebKit processes below it, at rate 60 over a fixed interval, on

  x11     Xvfb 1920x1080 with openbox (the surface every other figure is measured on),
  sway    sway, headless with its pixman renderer, and waybar: the wallpaper on a layer surface,
  kwin    KWin on Wayland (its X11 backend on Xvfb), and waybar: the wallpaper on a layer surface,
  mutter  mutter, headless, without XWayland: the wallpaper as an ordinary Wayland window.

    wayland_cost.py --bundle BUILD/Vesko.app [--seconds 20] [--artifacts DIR]

Each figure is printed beside the X11 one as a ratio. The figures never fail the run.

What the UI side does with a frame on sway: sway's pixman renderer reads a client's
shared-memory buffer in place, so it holds the last buffer committed until the next one replaces
it. GTK 3 keeps no spare buffer then, and through GTK each frame would cost a new window-sized
buffer (fresh pages the kernel must clear and fault in). On a layer surface the wallpaper shows
its frames on a sub-surface from a few buffers of its own instead, reused as sway gives them
back (platform/gtk/wayland/shm_presenter.h), and copies into each only what changed.
"""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
# In the tree, the desktop scripts lie in tests/desktop; in the kit that runs a Wayland case as
# another user, beside this script.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
sys.path.insert(0, HERE)

try:
    import harness
    import wayland
except ImportError as missing:
    sys.exit(f"FAIL: {missing}: the benchmark needs Debian's python3-gi, gir1.2-glib-2.0 and "
             "python3-xlib, run by /usr/bin/python3")

WARM_UP = 3.0
SECONDS = float(os.environ.get("VESKO_COST_SECONDS", "20"))
SURFACES = {"x11": "Xvfb + openbox", "sway": "sway (pixman) + waybar, layer surface",
            "kwin": "KWin + waybar, layer surface", "mutter": "mutter, Wayland window"}


def measure(s, app):
    """The shares of a core that the UI process and the web processes use at rate 60."""
    s.clock.pump(WARM_UP)
    own, web = [app.pid], sorted(app.tree())
    ui_before, web_before = harness.cpu_seconds(own), harness.cpu_seconds(web)
    started = time.monotonic()
    s.clock.pump(SECONDS)
    elapsed = time.monotonic() - started
    figures = {"ui": (harness.cpu_seconds(own) - ui_before) / elapsed,
               "web": (harness.cpu_seconds(web) - web_before) / elapsed, "seconds": elapsed}
    with open(os.path.join(s.artifacts, "cost.json"), "w") as f:
        json.dump(figures, f)
    s.note(f"UI {figures['ui']:.2f} cores, web {figures['web']:.2f} cores over {elapsed:.0f} s")


WAYLAND_CASES, wayland_case = wayland.case_table()


@wayland_case("sway", "waybar-top")
def sway(s):
    measure(s, wayland.start(s))


@wayland_case("kwin")
def kwin(s):
    measure(s, wayland.start(s))


@wayland_case("mutter", "no-x11")
def mutter(s):
    measure(s, wayland.start(s))


def x11(s):
    measure(s, harness.start(s))


def drive(bundle, artifacts):
    results = {}
    for name in SURFACES:
        argv = [sys.executable, os.path.abspath(__file__), "--bundle", bundle,
                "--artifacts", artifacts, "--deadline", str(SECONDS + 120), name]
        done = subprocess.run(argv, capture_output=True, text=True)
        try:
            with open(os.path.join(artifacts, name, "cost.json")) as f:
                results[name] = json.load(f)
        except (OSError, ValueError):
            print(f"{name}: no figures (exit status {done.returncode})\n{done.stdout[-2000:]}"
                  f"{done.stderr[-2000:]}", file=sys.stderr)
    base = results.get("x11")
    print(f"{'surface':40} {'UI':>6} {'web':>6} {'tree':>6}  ratio to X11 (UI, tree)")
    for name, figures in results.items():
        tree = figures["ui"] + figures["web"]
        ratios = ""
        if base:
            ratios = (f"{figures['ui'] / base['ui']:.2f}, "
                      f"{tree / (base['ui'] + base['web']):.2f}")
        print(f"{SURFACES[name]:40} {figures['ui']:6.2f} {figures['web']:6.2f} {tree:6.2f}  {ratios}")
    return 0 if len(results) == len(SURFACES) else 1


def main():
    arguments = sys.argv[1:]
    case = next((a for a in arguments if a in SURFACES), None)
    if case is None:
        import argparse
        parser = argparse.ArgumentParser(description=__doc__,
                                         formatter_class=argparse.RawDescriptionHelpFormatter)
        parser.add_argument("--bundle", required=True)
        parser.add_argument("--seconds", type=float, default=SECONDS)
        parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "bench-artifacts"))
        args = parser.parse_args()
        os.environ["VESKO_COST_SECONDS"] = str(args.seconds)
        globals()["SECONDS"] = args.seconds
        return drive(os.path.abspath(args.bundle), os.path.join(os.path.abspath(args.artifacts), "wayland-cost"))
    if case == "x11":
        return harness.run({"x11": x11})
    return wayland.run(WAYLAND_CASES)


if __name__ == "__main__":
    sys.exit(main())
