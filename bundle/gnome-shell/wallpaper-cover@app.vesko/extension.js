// Tells the Vesko wallpaper which monitors a window covers. GNOME Shell gives the list of its
// windows to no other program; on a Wayland session the wallpaper is an X11 window that sees
// only the other X11 windows, so without this it would keep drawing under a maximized Wayland
// window.
//
// On the shell's own session-bus connection (the bus name org.gnome.Shell) the object
// /app/vesko/WallpaperCover carries one read-only property, app.vesko.WallpaperCover.
// CoveredMonitors, a(iiii): the geometry (x, y, width, height) of each monitor on which a
// normal window or dialog of the active workspace is shown maximized or fullscreen. A change
// is announced with PropertiesChanged. Nothing is read from the bus.
'use strict';

const { Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;

const OBJECT_PATH = '/app/vesko/WallpaperCover';
const INTERFACE = `<node>
  <interface name="app.vesko.WallpaperCover">
    <property name="CoveredMonitors" type="a(iiii)" access="read"/>
  </interface>
</node>`;

// What changes whether a window covers its monitor.
const WINDOW_SIGNALS = [
    'notify::maximized-horizontally', 'notify::maximized-vertically', 'notify::fullscreen',
    'notify::minimized', 'workspace-changed', 'position-changed', 'shown',
];

class WallpaperCover {
    enable() {
        this._covered = [];
        this._windows = new Map();
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._signals = [
            [global.display, global.display.connect('window-created', (_display, window) => {
                this._track(window);
                this._update();
            })],
            [global.workspace_manager, global.workspace_manager.connect('active-workspace-changed',
                () => this._update())],
            [Main.layoutManager, Main.layoutManager.connect('monitors-changed', () => this._update())],
        ];
        for (const actor of global.get_window_actors())
            this._track(actor.meta_window);
        this._update();
        // Announced once, so that a reader that found no extension learns that it is on now.
        this._exported.emit_property_changed('CoveredMonitors', new GLib.Variant('a(iiii)', this._covered));
    }

    disable() {
        // Whoever reads the property stops counting on it.
        this._covered = [];
        this._exported.emit_property_changed('CoveredMonitors', new GLib.Variant('a(iiii)', []));
        for (const [object, id] of this._signals)
            object.disconnect(id);
        for (const [window, ids] of this._windows)
            ids.forEach(id => window.disconnect(id));
        this._signals = [];
        this._windows.clear();
        this._exported.unexport();
        this._exported = null;
    }

    get CoveredMonitors() {
        return this._covered;
    }

    _track(window) {
        if (this._windows.has(window))
            return;
        const ids = WINDOW_SIGNALS.map(signal => window.connect(signal, () => this._update()));
        ids.push(window.connect('unmanaged', () => {
            ids.forEach(id => window.disconnect(id));
            this._windows.delete(window);
            this._update();
        }));
        this._windows.set(window, ids);
    }

    _update() {
        const workspace = global.workspace_manager.get_active_workspace();
        const monitors = new Set();
        for (const window of this._windows.keys()) {
            const type = window.get_window_type();
            if (type !== Meta.WindowType.NORMAL && type !== Meta.WindowType.DIALOG)
                continue;
            if (window.minimized || !window.located_on_workspace(workspace))
                continue;
            if (window.is_fullscreen() || window.get_maximized() === Meta.MaximizeFlags.BOTH)
                monitors.add(window.get_monitor());
        }
        const covered = [...monitors].filter(index => index >= 0).sort((a, b) => a - b).map(index => {
            const area = global.display.get_monitor_geometry(index);
            return [area.x, area.y, area.width, area.height];
        });
        if (JSON.stringify(covered) === JSON.stringify(this._covered))
            return;
        this._covered = covered;
        this._exported.emit_property_changed('CoveredMonitors', new GLib.Variant('a(iiii)', covered));
    }
}

function init() {
    return new WallpaperCover();
}
