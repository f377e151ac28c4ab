#!/usr/bin/python3
"""What the running wallpaper costs the machine: the whole process tree of vesko (the
application and every WebKit process below it), measured on the virtual desktop of the
end-to-end tests (Xvfb 1920x1080x24, openbox, the stand-in system services and tray).

    process_cost.py --bundle BUILD/Vesko.app [--seconds 20] [--artifacts DIR]

For each state (rate 60 on mains power, rate 30 under the power-saver profile, rate 0 paused
from the tray menu, and hidden behind a maximized window) it takes the CPU time the tree used
over a fixed interval, as a share of one core and as a ratio to the rate-60 figure, counts its
wake-ups (the threads' context switches) and the frames that really reached the screen (X DAMAGE
reports on the wallpaper window). It does the same for an installed scene that knows nothing of
the rates and keeps a worker busy, at rate 60, paused and hidden. It also
reports the time from process start to the page's first frame on screen and the tree's peak
and private memory. The X server's own CPU time is shown beside the tree's: drawing costs it
too. The figures never fail the run; the targets are printed beside them.
"""

import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Nothing is written into the source tree, compiled modules included.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

try:
    import harness
    from harness import Failure
except ImportError as missing:
    sys.exit(f"FAIL: {missing}: the benchmark needs Debian's python3-gi, gir1.2-glib-2.0 and "
             "python3-xlib, run by /usr/bin/python3")

TICKS = os.sysconf("SC_CLK_TCK")
WARM_UP = 3.0


def memory_kib(pid):
    """(peak resident, private) in KiB for one process."""
    peak = private = 0
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
    except OSError:
        pass
    return peak, private


def measure(s, app, seconds, xserver):
    """The tree's CPU (from each thread's time on a CPU, in nanoseconds: a held page uses far
    less than a clock tick a second) and its wake-ups (the threads' context switches)."""
    start_members = app.processes()
    start_use = harness.thread_use(start_members)
    x_start = harness.cpu_ticks([xserver]) if xserver else {}
    started = time.monotonic()
    s.clock.pump(seconds)
    elapsed = time.monotonic() - started
    end_members = app.processes()
    end_use = harness.thread_use(end_members)
    x_end = harness.cpu_ticks([xserver]) if xserver else {}
    by_name = {}
    total = wakeups = 0
    for pid, name in end_members.items():
        ran, switches = harness.use_between(
            {k: v for k, v in start_use.items() if k[0] == pid}, {k: v for k, v in end_use.items() if k[0] == pid})
        by_name[name] = by_name.get(name, 0) + ran
        total += ran
        wakeups += switches
    frames = app.frames.frames_between(started, started + elapsed)
    x_used = (x_end.get(xserver, 0) - x_start.get(xserver, 0)) / TICKS if xserver else None
    share = lambda t: 100.0 * t / elapsed  # noqa: E731
    return {
        "seconds": round(elapsed, 2),
        "cpu_percent_of_one_core": round(share(total), 4),
        "cpu_percent_by_process": {name: round(share(t), 4) for name, t in sorted(by_name.items())},
        "wakeups_per_second": round(wakeups / elapsed, 1),
        "frames": frames,
        "frames_per_second": round(frames / elapsed, 2),
        "xvfb_cpu_percent": None if x_used is None else round(share(x_used), 3),
    }


def first_frame(s):
    """Starts vesko and returns (app, seconds from the spawn to the first screen that shows
    the scene), watching three rows of the root window."""
    s.write_defaults({"skipOnNote": True})
    height = harness.SCREEN[1]
    rows = [int(height * f) for f in (0.3, 0.5, 0.75)]
    mark = s.log.mark()
    app = s.launch(label="measured")
    spawned = app.started
    end = spawned + harness.START_TIMEOUT
    while time.monotonic() < end:
        shown = [s.screen.row(y) for y in rows]
        now = time.monotonic()
        if all(harness.scene_shares(row, step=4)[2] >= 0.1 for row in shown):
            harness.settle(s, app, mark)
            return app, now - spawned
        if not app.running():
            raise Failure(f"vesko exited with status {app.proc.returncode}\n{app.output_tail()}")
        time.sleep(0.005)
    raise Failure("the scene never showed on the screen\n" + s.log.tail())


def measure_states(s, app, seconds, results, prefix="", power=True):
    """Rate 60, rate 30 (with `power`), paused and hidden behind a window, each after a warm-up
    that lets a held page settle."""
    item = harness.tray_item(s, app)
    xserver = s.args.xserver_pid

    def state(name, line, change=None, undo=None):
        mark = s.log.mark()
        if change:
            change()
            harness.expect_line(s, line, mark, harness.POWER_SOURCE_TIMEOUT)
        s.clock.pump(WARM_UP)
        results[prefix + name] = measure(s, app, seconds, xserver)
        results[prefix + name]["log_line"] = line
        if undo:
            mark = s.log.mark()
            undo()
            harness.expect_line(s, "rate 60", mark, harness.POWER_SOURCE_TIMEOUT)
        print(f"  measured {prefix}{name}", flush=True)

    state("rate 60", "rate 60")
    if power:
        state("rate 30", "rate 30", lambda: s.system("SetActiveProfile", "(s)", "power-saver"),
              lambda: s.system("SetActiveProfile", "(s)", "balanced"))
    state("rate 0 (paused)", "rate 0 (paused in menu)", lambda: item.click("Pause Wallpaper"),
          lambda: item.click("Resume Wallpaper"))
    cover = {}
    state("hidden", "rate 0 (not on screen)",
          lambda: cover.update(id=s.screen.open_cover()),
          lambda: s.screen.close_window(cover["id"]))


def mapping_kind(name):
    """The kind of memory a mapping of smaps holds, by its name."""
    if name == "[heap]":
        return "heap (malloc)"
    if name.startswith("[stack"):
        return "stacks"
    if not name:
        return "anonymous (JS heap, bmalloc, canvases, GL)"
    if name.startswith(("/memfd:", "/dev/shm", "/SYSV")) or "(deleted)" in name:
        return "shared memory (frames, IPC)"
    if ".so" in name:
        return "libraries (relocations, data)"
    if name.endswith((".ttf", ".otf", ".ttc", ".pcf.gz")) or "/fonts/" in name:
        return "fonts"
    if name.startswith("["):
        return "kernel ([vdso], [vvar])"
    return "other files"


def private_by_kind(pid):
    """{kind: private dirty KiB} of one process, from its smaps: what the process alone holds
    and cannot drop (its private clean pages, of files nobody else maps, the kernel can read
    again)."""
    kinds = {}
    try:
        with open(f"/proc/{pid}/smaps") as f:
            name = ""
            for line in f:
                fields = line.split()
                if fields and "-" in fields[0] and len(fields) >= 5 and ":" not in fields[0]:
                    name = " ".join(fields[5:])
                elif fields and fields[0] == "Private_Dirty:":
                    kind = mapping_kind(name)
                    kinds[kind] = kinds.get(kind, 0) + int(fields[1])
    except OSError:
        pass
    return kinds


def process_cost(s):
    seconds = s.args.seconds
    if s.args.webkit_memory_monitor:
        # The baseline of the application's own choice to go without it.
        os.environ["WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"] = "0"
    app, to_first_frame = first_frame(s)
    results = {}
    measure_states(s, app, seconds, results)

    memory = {}
    for pid, name in app.processes().items():
        peak, private = memory_kib(pid)
        entry = memory.setdefault(name, {"peak_kib": 0, "private_kib": 0, "kinds": {}})
        entry["peak_kib"] += peak
        entry["private_kib"] += private
        for kind, kib in private_by_kind(pid).items():
            entry["kinds"][kind] = entry["kinds"].get(kind, 0) + kib

    # Content that knows nothing of the rates, with a worker that keeps a core busy.
    app.stop()
    harness.install_scene(s, "busy", "Busy Page", harness.BUSY_PAGE)
    busy = harness.start_with_scene(s, "busy", label="busy")
    measure_states(s, busy, seconds, results, prefix="busy page ", power=False)
    report(s, seconds, to_first_frame, results, memory)


def report(s, seconds, to_first_frame, results, memory):
    base = results["rate 60"]["cpu_percent_of_one_core"]
    busy_base = results["busy page rate 60"]["cpu_percent_of_one_core"]
    print()
    print(f"vesko process tree on Xvfb {harness.SCREEN[0]}x{harness.SCREEN[1]}x"
          f"{harness.SCREEN[2]}, {seconds:.0f} s per state; the ratios are to rate 60 of the same scene")
    print(f"{'state':<27}{'log line':<25}{'CPU, % of a core':>17}{'vs rate 60':>12}"
          f"{'wake-ups/s':>12}{'frames/s':>10}{'Xvfb CPU %':>12}")
    for name, r in results.items():
        own = busy_base if name.startswith("busy page") else base
        ratio = r["cpu_percent_of_one_core"] / own if own else float("nan")
        r["ratio_to_rate_60"] = round(ratio, 5)
        xvfb = "" if r["xvfb_cpu_percent"] is None else f"{r['xvfb_cpu_percent']:.2f}"
        print(f"{name:<27}{r['log_line']:<25}{r['cpu_percent_of_one_core']:>17.3f}"
              f"{ratio:>12.4f}{r['wakeups_per_second']:>12.1f}{r['frames_per_second']:>10.1f}{xvfb:>12}")
    for name, r in results.items():
        parts = ", ".join(f"{p} {v:.2f}" for p, v in r["cpu_percent_by_process"].items())
        print(f"  {name}: {parts}")
    peak = sum(m["peak_kib"] for m in memory.values()) / 1024
    private = sum(m["private_kib"] for m in memory.values()) / 1024
    print(f"memory: peak {peak:.0f} MiB (sum of each process's high-water mark), private "
          f"{private:.0f} MiB; " + ", ".join(
              f"{n} {m['peak_kib'] / 1024:.0f}/{m['private_kib'] / 1024:.0f}"
              for n, m in sorted(memory.items())) + " (peak/private MiB)")
    names = sorted(memory)
    kinds = sorted({k for m in memory.values() for k in m["kinds"]},
                   key=lambda k: -sum(m["kinds"].get(k, 0) for m in memory.values()))
    print("private dirty memory by kind of mapping, MiB (after the bundled scene's states):")
    print(f"  {'kind':44}" + "".join(f"{n:>22}" for n in names))
    for kind in kinds:
        print(f"  {kind:44}" + "".join(f"{memory[n]['kinds'].get(kind, 0) / 1024:22.1f}" for n in names))
    print(f"process start to the first frame on screen: {to_first_frame:.3f} s")
    held = [r for name, r in results.items() if "paused" in name or "hidden" in name]
    idle = max(r["cpu_percent_of_one_core"] for r in held)
    woken = max(r["wakeups_per_second"] for r in held)
    half = results["rate 30"]["cpu_percent_of_one_core"] / base if base else float("nan")
    print("targets: held (paused or hidden, either scene) under 0.05% of a core: "
          f"{'met' if idle < 0.05 else 'NOT met'} ({idle:.3f}%), at most 2 wake-ups a second: "
          f"{'met' if woken <= 2 else 'NOT met'} ({woken:.1f}); rate 30 at most 0.6 of rate 60: "
          f"{'met' if half <= 0.6 else 'NOT met'} ({half:.2f}); first frame under 1 s: "
          f"{'met' if to_first_frame < 1.0 else 'NOT met'} ({to_first_frame:.2f} s)")
    with open(os.path.join(s.artifacts, "process_cost.json"), "w") as f:
        json.dump({"seconds_per_state": seconds, "start_to_first_frame_s": round(to_first_frame, 3),
                   "states": results, "memory": memory}, f, indent=2)


if __name__ == "__main__":
    def options(parser):
        parser.add_argument("--seconds", type=float, default=20.0,
                            help="length of each measured interval")
        parser.add_argument("--webkit-memory-monitor", action="store_true",
                            help="with WebKit's monitor of the machine's memory running, as "
                                 "the application ran before it went without")
        # Seven states of warm-up and measurement, and two starts.
        parser.set_defaults(deadline=420.0)

    sys.exit(harness.run({"process_cost": process_cost}, description=__doc__,
                         add_arguments=options))
