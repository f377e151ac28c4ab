#!/usr/bin/python3
"""How the running wallpaper's memory grows over a long run: the private dirty memory of the
whole process tree of vesko (the application and every WebKit process below it), sampled every
30 s, and its growth per hour by least squares over the samples after the first 10 minutes, for
the tree and for each process.

    memory_slope.py --bundle BUILD/Vesko.app [--minutes 120] [--toggle] [--desktop x11|sway]
                    [--artifacts DIR]

At rate 60 throughout, or with --toggle, pausing and resuming from the tray menu every five
seconds; on the virtual desktop of the end-to-end tests (x11: Xvfb 1920x1080 with openbox) or
on sway, headless, with waybar (the wallpaper on a layer surface). A long run is a bench, not a
test: the figures never fail it.
"""

import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
# In the tree, the desktop scripts lie in tests/desktop; in the kit that runs the sway case as
# another user, beside this script.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

try:
    import harness
    import wayland
except ImportError as missing:
    sys.exit(f"FAIL: {missing}: the benchmark needs Debian's python3-gi, gir1.2-glib-2.0 and "
             "python3-xlib, run by /usr/bin/python3")

SAMPLE_SECONDS = 30.0
SETTLING_MINUTES = 10.0
TOGGLE_SECONDS = 5.0
# The run's length and mode reach the case through the environment, which the sway case keeps
# when it runs again as another user inside its own session.
MINUTES = float(os.environ.get("VESKO_MEMORY_MINUTES", "120"))
TOGGLE = os.environ.get("VESKO_MEMORY_TOGGLE") == "1"


def private_dirty_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Private_Dirty:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def slope_per_hour(samples):
    """Least-squares slope of (seconds, KiB) pairs, in MiB an hour; none for fewer than two."""
    if len(samples) < 2:
        return None
    n = len(samples)
    mean_t = sum(t for t, _ in samples) / n
    mean_v = sum(v for _, v in samples) / n
    spread = sum((t - mean_t) ** 2 for t, _ in samples)
    if spread == 0:
        return None
    slope = sum((t - mean_t) * (v - mean_v) for t, v in samples) / spread  # KiB per second
    return slope * 3600 / 1024


def x11(s):
    import process_cost
    app, _ = process_cost.first_frame(s)
    sample(s, app, "Xvfb 1920x1080 with openbox")


WAYLAND_CASES, wayland_case = wayland.case_table()


@wayland_case("sway", "waybar-top")
def sway(s):
    sample(s, wayland.start(s), "sway (pixman) with waybar, a layer surface")


def sample(s, app, desktop):
    minutes, toggle = MINUTES, TOGGLE
    item = harness.tray_item(s, app)
    samples = {}  # name -> [(seconds, KiB)]
    began = time.monotonic()
    end = began + minutes * 60
    next_sample = began
    next_toggle = began + TOGGLE_SECONDS if toggle else float("inf")
    paused = False
    while time.monotonic() < end:
        now = time.monotonic()
        if now >= next_sample:
            total = 0
            by_name = {}
            for pid, name in app.processes().items():
                kib = private_dirty_kib(pid)
                if kib is not None:
                    by_name[name] = by_name.get(name, 0) + kib
                    total += kib
            for name, kib in list(by_name.items()) + [("tree", total)]:
                samples.setdefault(name, []).append((now - began, kib))
            next_sample += SAMPLE_SECONDS
        if toggle and now >= next_toggle:
            item.click("Resume Wallpaper" if paused else "Pause Wallpaper")
            paused = not paused
            next_toggle += TOGGLE_SECONDS
        if not app.running():
            raise harness.Failure(f"vesko exited during the run\n{app.output_tail()}")
        s.clock.pump(min(1.0, max(0.0, min(next_sample, next_toggle) - time.monotonic())))
    settled = SETTLING_MINUTES * 60 if minutes > 2 * SETTLING_MINUTES else 0
    mode = "pause toggled every 5 s" if toggle else "rate 60"
    print(f"\nvesko process tree on {desktop}, {mode}, "
          f"{minutes:.0f} min, a sample every {SAMPLE_SECONDS:.0f} s; growth after the first "
          f"{settled / 60:.0f} min by least squares")
    report = {}
    for name, points in sorted(samples.items(), key=lambda item: item[0] != "tree"):
        later = [(t, v) for t, v in points if t >= settled]
        slope = slope_per_hour(later)
        first, last = points[0][1] / 1024, points[-1][1] / 1024
        report[name] = {"slope_mib_per_hour": slope, "first_mib": first, "last_mib": last}
        shown = "n/a" if slope is None else f"{slope:+.2f} MiB an hour"
        print(f"  {name:<22} {first:8.1f} -> {last:8.1f} MiB private dirty; {shown}")
    with open(os.path.join(s.artifacts, "memory_slope.json"), "w") as f:
        json.dump({"minutes": minutes, "toggle": toggle, "desktop": desktop, "samples": samples,
                   "report": report}, f, indent=2)


def main():
    # The run of one case, started below, finds its length in the environment.
    if "VESKO_MEMORY_MINUTES" in os.environ:
        if "x11" in sys.argv[1:]:
            return harness.run({"x11": x11})
        return wayland.run(WAYLAND_CASES)
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--minutes", type=float, default=120.0, help="length of the run")
    parser.add_argument("--toggle", action="store_true",
                        help="pause and resume from the tray every five seconds")
    parser.add_argument("--desktop", choices=("x11", "sway"), default="x11")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "bench-artifacts"))
    args = parser.parse_args()
    os.environ["VESKO_MEMORY_MINUTES"] = str(args.minutes)
    os.environ["VESKO_MEMORY_TOGGLE"] = "1" if args.toggle else "0"
    # Each run has artifacts of its own, so that runs side by side keep theirs.
    mode = "toggle" if args.toggle else "rate60"
    artifacts = os.path.join(os.path.abspath(args.artifacts), f"memory-{args.desktop}-{mode}")
    argv = [sys.executable, os.path.abspath(__file__), "--bundle", os.path.abspath(args.bundle),
            "--artifacts", artifacts, "--deadline", str(args.minutes * 60 + 180), args.desktop]
    return subprocess.call(argv)


if __name__ == "__main__":
    sys.exit(main())
