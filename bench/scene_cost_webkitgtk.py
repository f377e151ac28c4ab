"""What the demo scene costs in WebKitGTK, the Linux port's web view, without a GPU.

usage: xvfb-run -a -s "-screen 0 1920x1080x24" python3 scene_cost_webkitgtk.py SCENE_ROOT [SECONDS]

Run it with a python3 that has PyGObject and WebKitGTK's introspection data (Debian packages
python3-gi, gir1.2-webkit2-4.1). SCENE_ROOT is the folder that holds ovix/. The page is served
from a loopback address and shown in a 1920x1080 window with hardware acceleration off, as the
port runs it under software GL, with the application's rate script; then it is asked for 60, 30
and 0 frames per second, and the CPU time of this process and its children (the web and network
processes) is measured over SECONDS (default 10) at each rate, rates 60 and 30 in turn ROUNDS
times, so that a change in the machine's load meanwhile falls on both. The X server's own time
is not included. Last, three camera moves show how many frames a second a move gets and what
size the page painted it at.

Every figure is also given as a ratio to the anchor, measured in the same run before and after
the scene, in a window of its own: a page whose full-window canvas is filled with a new
gradient on every animation frame, the plainest page that redraws all of its pixels.
"""
import functools
import http.server
import json
import os
import sys
import threading
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

SETTLE_SECONDS = 4
ROUNDS = 2
HERE = os.path.dirname(os.path.abspath(__file__))


def rate_script():
    """The application's rate script, as the tests keep it."""
    with open(os.path.join(HERE, "..", "tests", "scene", "rate_script.mjs"), encoding="utf-8") as f:
        source = f.read()
    return json.loads(source[source.index('"'):source.rindex('"') + 1])


ANCHOR = b"""<!doctype html><html><body style="margin:0;overflow:hidden">
<canvas id="c" style="display:block;width:100vw;height:100vh"></canvas><script>
const c = document.getElementById('c');
c.width = innerWidth * devicePixelRatio; c.height = innerHeight * devicePixelRatio;
const g = c.getContext('2d', { alpha: false });
function frame(t) {
  const gradient = g.createLinearGradient(0, 0, c.width, c.height);
  gradient.addColorStop(0, `hsl(${(t / 20) % 360}, 60%, 40%)`);
  gradient.addColorStop(1, `hsl(${(t / 20 + 120) % 360}, 60%, 60%)`);
  g.fillStyle = gradient;
  g.fillRect(0, 0, c.width, c.height);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>"""


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/__anchor.html":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(ANCHOR)))
            self.end_headers()
            self.wfile.write(ANCHOR)
            return
        super().do_GET()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def tree_ticks():
    """Clock ticks used by this process and its descendants that are still alive."""
    me = os.getpid()
    processes = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        processes[int(name)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
    total = 0
    for pid, (_, ticks) in processes.items():
        p, hops = pid, 0
        while p > 0 and hops < 64:
            if p == me:
                total += ticks
                break
            p, hops = processes.get(p, (0, 0))[0], hops + 1
    return total


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2])
    root = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 10.0
    ticks_per_second = os.sysconf("SC_CLK_TCK")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/ovix/index.html?app=1&view=shot"

    window = Gtk.Window()
    window.set_default_size(1920, 1080)
    view = WebKit2.WebView()
    view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    view.get_user_content_manager().add_script(WebKit2.UserScript.new(
        rate_script(), WebKit2.UserContentInjectedFrames.TOP_FRAME,
        WebKit2.UserScriptInjectionTime.START, None, None))
    window.add(view)
    window.show_all()

    def evaluate(code, then):
        def done(source, result):
            then(source.evaluate_javascript_finish(result).to_string())
        view.evaluate_javascript(code, -1, None, None, None, done)

    steps = []

    def next_step(*_):
        if steps:
            steps.pop(0)()
        else:
            Gtk.main_quit()
        return False

    def report_start():
        code = ("JSON.stringify({ ready: ovix.ready, renderer: ovix.renderer, size: ovix.size, first: ovix.firstFrameMs,"
                " load: performance.getEntriesByType('navigation')[0].loadEventStart })")

        def show(text):
            info = json.loads(text)
            if not info["ready"]:
                steps.insert(0, report_start)
                GLib.timeout_add(200, next_step)
                return
            print(f"scene: renderer {info['renderer']}, drawn at {info['size'][0]}x{info['size'][1]}; first frame "
                  f"{info['first']:.0f} ms after navigation start, {info['first'] - info['load']:.0f} ms after the load event")
            print("rate  frames/s  % of one core  ratio to rate 60")
            next_step()
        evaluate(code, show)

    results = {}  # rate: [CPU seconds, seconds] over every round

    def measure(rate):
        def start():
            evaluate(f"window.__wallpaperSetRate({rate}), ''", lambda _: GLib.timeout_add(SETTLE_SECONDS * 1000, begin))

        def begin():
            ticks, clock = tree_ticks(), time.monotonic()
            evaluate("String(ovix.frames)", lambda frames: GLib.timeout_add(int(seconds * 1000), lambda: end(ticks, clock, frames)))
            return False

        def end(ticks, clock, frames):
            used = (tree_ticks() - ticks) / ticks_per_second
            elapsed = time.monotonic() - clock
            total = results.setdefault(rate, [0.0, 0.0])
            total[0] += used
            total[1] += elapsed

            def show(frames_now):
                core = used / elapsed
                ratio = core / cores()[60] if 60 in results else 0
                fps = (int(frames_now) - int(frames)) / elapsed
                print(f"{rate:4d}  {fps:8.1f}  {100 * core:12.1f}%  {ratio:16.2f}", flush=True)
                next_step()
            evaluate("String(ovix.frames)", show)
            return False
        return start

    anchors = []

    def measure_anchor():
        """The anchor's cost, in a window of its own over the scene's, which is paused meanwhile."""
        other = Gtk.Window()
        other.set_default_size(1920, 1080)
        anchor = WebKit2.WebView()
        anchor.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
        other.add(anchor)

        def loaded(_, event):
            if event == WebKit2.LoadEvent.FINISHED:
                GLib.timeout_add(SETTLE_SECONDS * 1000, begin)

        def begin():
            ticks, clock = tree_ticks(), time.monotonic()
            GLib.timeout_add(int(seconds * 1000), lambda: end(ticks, clock))
            return False

        def end(ticks, clock):
            core = (tree_ticks() - ticks) / ticks_per_second / (time.monotonic() - clock)
            anchors.append(core)
            print(f"anchor (a full-window gradient each frame): {100 * core:.1f}% of one core", flush=True)
            other.destroy()
            next_step()
            return False

        anchor.connect("load-changed", loaded)
        evaluate("window.__wallpaperSetRate(0), ''", lambda _: (other.show_all(), anchor.load_uri(anchor_url)))

    def cores():
        return {rate: used / elapsed for rate, (used, elapsed) in results.items()}

    def report_ratios():
        anchor = sum(anchors) / len(anchors)
        by_rate = cores()
        print("over all rounds, ratio to the anchor: "
              + ", ".join(f"rate {rate} {core / anchor:.3f}" for rate, core in by_rate.items())
              + f"; rate 30 / rate 60 {by_rate[30] / by_rate[60]:.2f}", flush=True)
        next_step()

    def measure_move(rate, name):
        """Frames a second through a camera move to the view `name`, and the size it was painted at."""
        def start():
            code = (f"window.__wallpaperSetRate({rate}), window.__move = {{ frames: ovix.frames, at: performance.now() }},"
                    f" nimbrelView('{name}'), (function wait() {{ if (ovix.moving) setTimeout(wait, 5);"
                    " else Object.assign(window.__move, { drawn: ovix.frames, ended: performance.now() }); })(), ''")
            evaluate(code, lambda _: GLib.timeout_add(SETTLE_SECONDS * 1000, report))

        def report():
            def show(text):
                move = json.loads(text)
                fps = (move["drawn"] - move["frames"]) * 1000 / (move["ended"] - move["at"])
                size = "x".join(map(str, move["size"])) if move["size"] else "the drawing's size"
                print(f"a camera move at rate {rate}: {fps:.1f} frames a second, painted at {size}", flush=True)
                next_step()
            evaluate("JSON.stringify({ ...window.__move, size: ovix.moveSize })", show)
            return False
        return start

    anchor_url = f"http://127.0.0.1:{server.server_address[1]}/__anchor.html"
    steps.extend([report_start, measure_anchor, *[measure(rate) for _ in range(ROUNDS) for rate in (60, 30)],
                  measure(0), measure_anchor, report_ratios,
                  measure_move(60, "crest"), measure_move(60, "shot"), measure_move(30, "crest")])
    loaded_once = []

    def page_loaded(_, event):
        if event == WebKit2.LoadEvent.FINISHED and not loaded_once:
            loaded_once.append(True)
            GLib.timeout_add(500, next_step)
    view.connect("load-changed", page_loaded)
    view.load_uri(url)
    GLib.timeout_add_seconds(int(90 + (4 + 2 * ROUNDS) * (seconds + SETTLE_SECONDS) + 3 * SETTLE_SECONDS),
                             lambda: sys.exit("timed out"))
    Gtk.main()
    server.shutdown()


if __name__ == "__main__":
    main()
