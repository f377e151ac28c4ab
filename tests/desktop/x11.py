"""What a desktop test reads off the X server: managed windows and their stacking as the window
manager publishes them (EWMH), screenshots of the root window, a plain normal window to put in
front of the wallpaper, and a count of the frames a window really drew (X DAMAGE reports)."""

import select
import struct
import threading
import time
import zlib

from Xlib import X, Xatom, Xutil, display
from Xlib.error import XError
from Xlib import XK
from Xlib.ext import damage, shape, xtest


class Screen:
    def __init__(self, name):
        self.name = name
        self.d = display.Display(name)
        self.root = self.d.screen().root

    def close(self):
        self.d.close()

    @property
    def size(self):
        s = self.d.screen()
        return s.width_in_pixels, s.height_in_pixels

    @property
    def depth(self):
        return self.d.screen().root_depth

    def atom(self, name):
        return self.d.intern_atom(name)

    def atom_name(self, atom):
        return self.d.get_atom_name(atom)

    def _window(self, wid):
        return self.d.create_resource_object("window", wid)

    def property(self, wid, name, kind=X.AnyPropertyType):
        try:
            prop = self._window(wid).get_full_property(self.atom(name), kind)
        except XError:
            return None
        return None if prop is None else prop.value

    def window_manager_ready(self):
        check = self.property(self.root.id, "_NET_SUPPORTING_WM_CHECK")
        return bool(check is not None and len(check))

    def clients(self):
        """Managed top-level windows, oldest first."""
        return list(self.property(self.root.id, "_NET_CLIENT_LIST") or [])

    def stacking(self):
        """Managed top-level windows, bottom to top."""
        return list(self.property(self.root.id, "_NET_CLIENT_LIST_STACKING") or [])

    def pid(self, wid):
        value = self.property(wid, "_NET_WM_PID")
        return int(value[0]) if value is not None and len(value) else None

    def types(self, wid):
        return [self.atom_name(a) for a in (self.property(wid, "_NET_WM_WINDOW_TYPE") or [])]

    def states(self, wid):
        return [self.atom_name(a) for a in (self.property(wid, "_NET_WM_STATE") or [])]

    def title(self, wid):
        value = self.property(wid, "_NET_WM_NAME")
        if value is None:
            return None
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def geometry(self, wid):
        """The window's (x, y, width, height) in root coordinates."""
        try:
            window = self._window(wid)
            g = window.get_geometry()
            origin = self.root.translate_coords(window, 0, 0)
        except XError:
            return None
        return origin.x, origin.y, g.width, g.height

    def mapped(self, wid):
        try:
            return self._window(wid).get_attributes().map_state == X.IsViewable
        except XError:
            return False

    def input_area(self, wid):
        """The rectangles of the window that take pointer input (an unshaped window: all of
        it)."""
        return self._shape(wid, shape.SK.Input)

    def shape_area(self, wid):
        """The rectangles of the window that it paints, in its own coordinates (an unshaped
        window: all of it)."""
        return self._shape(wid, shape.SK.Bounding)

    def _shape(self, wid, kind):
        try:
            reply = self._window(wid).shape_get_rectangles(kind)
        except XError:
            return None
        return [(r.x, r.y, r.width, r.height) for r in reply.rectangles]

    def children(self, wid):
        try:
            return [w.id for w in self._window(wid).query_tree().children]
        except XError:
            return []

    def client_in(self, wid, depth=0):
        """The client window (the one with WM_STATE) in a top-level window, or None."""
        if self.property(wid, "WM_STATE") is not None:
            return wid
        if depth >= 3:
            return None
        for child in self.children(wid):
            found = self.client_in(child, depth + 1)
            if found:
                return found
        return None

    def override_redirect(self, wid):
        try:
            return bool(self._window(wid).get_attributes().override_redirect)
        except XError:
            return False

    def unmanaged(self):
        """Override-redirect top-level windows, bottom to top."""
        return [w for w in self.children(self.root.id) if self.override_redirect(w)]

    def windows_of(self, pid):
        """Managed and override-redirect top-level windows of a process."""
        return [w for w in self.clients() + self.unmanaged() if self.pid(w) == pid]

    def real_stacking(self):
        """What the X server stacks, bottom to top: the client of each top-level window (a
        frame stands for its client), or the window itself where it is override-redirect."""
        order = []
        for w in self.children(self.root.id):
            client = self.client_in(w)
            if client is None and self.override_redirect(w):
                client = w
            if client is not None:
                order.append(client)
        return order

    def screenshot(self):
        width, height = self.size
        return self.grab(0, 0, width, height)

    def grab(self, x, y, width, height):
        reply = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Image.from_bgrx(width, height, reply.data)

    def row(self, y):
        return self.grab(0, y, self.size[0], 1)

    def open_cover(self, rgb=(255, 255, 255)):
        """Maps an ordinary application window, maximized over the whole screen and filled with
        one colour, as a user's maximized browser would be; returns its id."""
        width, height = self.size
        # Maximized rather than undecorated and screen-sized: window managers put a focused
        # window of that second kind into their full-screen layer, above everything.
        return self.open_window((0, 0, width, height), rgb, "cover", maximized=True)

    def open_window(self, area, rgb, title, maximized=False, takes_focus=True):
        """Maps an ordinary application window of one colour at `area` (x, y, width, height),
        placed there as the user left it; returns its id. One that takes no focus (as xclock)
        leaves the window manager none to give it."""
        x, y, width, height = area
        pixel = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]
        window = self.root.create_window(x, y, width, height, 0, self.depth, X.InputOutput,
                                         X.CopyFromParent, background_pixel=pixel,
                                         event_mask=X.StructureNotifyMask)
        window.set_wm_name(title)
        window.set_wm_class(title, "DesktopTestWindow")
        # USPosition and USSize: where the user put it, which window managers keep.
        window.set_wm_normal_hints(flags=1 | 2, x=x, y=y, width=width, height=height)
        window.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                               [self.atom("_NET_WM_WINDOW_TYPE_NORMAL")])
        if not takes_focus:
            window.set_wm_hints(flags=Xutil.InputHint, input=0)
        if maximized:
            window.change_property(self.atom("_NET_WM_STATE"), Xatom.ATOM, 32,
                                   [self.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                    self.atom("_NET_WM_STATE_MAXIMIZED_HORZ")])
        window.map()
        self.d.sync()
        return window.id

    def set_maximized(self, wid, maximized):
        """Asks the window manager to maximize or restore a window (EWMH _NET_WM_STATE)."""
        self._ask_window_manager(wid, "_NET_WM_STATE",
                                 [1 if maximized else 0, self.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                  self.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0])

    def popups(self):
        """Mapped top-level windows without a client (menus, tooltips: window managers draw
        their own menus on such windows, not always override-redirect), bottom to top."""
        found = []
        for w in self.children(self.root.id):
            try:
                attributes = self._window(w).get_attributes()
            except XError:
                continue
            if (attributes.map_state == X.IsViewable and attributes.win_class == X.InputOutput
                    and self.client_in(w) is None):
                found.append(w)
        return found

    def click(self, x, y, button=1):
        """A click as the user's mouse makes it (XTEST): it goes where the server sends it."""
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonPress, button)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()

    def press_key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def top_level_at(self, x, y):
        """The child of the root that takes pointer input at (x, y), or None for the root."""
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        child = self.root.query_pointer().child
        return child.id if child else None

    def delete(self, wid):
        """Asks a window's owner to close it, as a title bar's close button does."""
        protocols = self.atom("WM_PROTOCOLS")
        from Xlib.protocol import event as xevent
        message = xevent.ClientMessage(window=self._window(wid), client_type=protocols,
                                       data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime,
                                                  0, 0, 0]))
        self._window(wid).send_event(message)
        self.d.sync()

    def _ask_window_manager(self, wid, message_type, data):
        """Sends the window manager a client message about a window, as pagers do."""
        from Xlib.protocol import event as xevent
        message = xevent.ClientMessage(window=self._window(wid),
                                       client_type=self.atom(message_type), data=(32, data))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask
                             | X.SubstructureNotifyMask)
        self.d.sync()

    def iconify(self, wid):
        """Asks the window manager to minimize a window (ICCCM WM_CHANGE_STATE)."""
        self._ask_window_manager(wid, "WM_CHANGE_STATE", [3, 0, 0, 0, 0])

    def move(self, wid, x, y, width, height):
        self._window(wid).configure(x=x, y=y, width=width, height=height)
        self.d.sync()

    def close_window(self, wid):
        try:
            self._window(wid).destroy()
            self.d.sync()
        except XError:
            pass


class Image:
    """A screenshot as packed 8-bit RGB rows."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    @classmethod
    def from_bgrx(cls, width, height, data):
        rgb = bytearray(width * height * 3)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        return cls(width, height, bytes(rgb))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        """The part of the image at (x, y, width, height), cut to the image's own bounds."""
        x, y = max(0, x), max(0, y)
        width, height = max(0, min(width, self.width - x)), max(0, min(height, self.height - y))
        rows = b"".join(bytes(self.rgb[((y + r) * self.width + x) * 3:
                                       ((y + r) * self.width + x + width) * 3])
                        for r in range(height))
        return Image(width, height, bytearray(rows))

    def samples(self, step=16):
        return [self.pixel(x, y) for y in range(min(step // 2, self.height - 1), self.height, step)
                for x in range(step // 2, self.width, step)]

    def share(self, predicate, step=16):
        points = self.samples(step)
        return sum(1 for p in points if predicate(p)) / len(points)

    def save_png(self, path):
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.rgb[y * stride:(y + 1) * stride]
                       for y in range(self.height))

        def chunk(kind, payload):
            body = kind + payload
            return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                      + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def near(colour, reference, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, reference))


class FrameCounter:
    """Counts the frames a window draws, from X DAMAGE reports on its own connection and thread.

    Each report is re-armed at once (DamageSubtract), so one report stands for one repaint;
    reports closer together than MERGE_SECONDS belong to one repaint that reached the server
    in several requests."""

    MERGE_SECONDS = 0.004

    def __init__(self, display_name, wid):
        self.d = display.Display(display_name)
        self.event_type = self.d.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        self.d.damage_query_version()
        window = self.d.create_resource_object("window", wid)
        self.damage = window.damage_create(damage.DamageReportNonEmpty)
        self.d.flush()
        self.times = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            readable, _, _ = select.select([self.d], [], [], 0.1)
            if not readable and not self.d.pending_events():
                continue
            try:
                while self.d.pending_events():
                    event = self.d.next_event()
                    if event.type != self.event_type:
                        continue
                    now = time.monotonic()
                    with self.lock:
                        if not self.times or now - self.times[-1] > self.MERGE_SECONDS:
                            self.times.append(now)
                    self.d.damage_subtract(self.damage)
                self.d.flush()
            except (XError, OSError, EOFError):
                # The window went away, or the server did: stop counting.
                break

    def frames_between(self, start, end):
        with self.lock:
            return sum(1 for t in self.times if start <= t < end)

    def frames_since(self, start):
        return self.frames_between(start, float("inf"))

    def first_after(self, start):
        with self.lock:
            return next((t for t in self.times if t >= start), None)

    def close(self):
        self.running = False
        self.thread.join(timeout=2)
        try:
            self.d.close()
        except (XError, OSError):
            pass
