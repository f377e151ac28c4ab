/*
 * Follows the compositor's window list through Wayland listeners and answers whether the focused
 * window fills a screen. The registry handler binds the wlr manager, KWin's management object, or
 * both if both are announced, and each announced window then gets a list entry whose address is
 * its listener data. State events rewrite that entry's flags and ask for a report, which runs the
 * owner's callback from an idle source. Queries read only the stored entries and send nothing to
 * the compositor. All handlers share one State, which must outlive every proxy and the idle source
 * that point to it.
 */
#include "platform/gtk/wayland/wayland_toplevels.h"

#include "plasma-window-management-client.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

#include <glib.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

namespace vesko::platform::gtk {

namespace {
    // Version 2 adds the fullscreen state, 3 the parent event.
    constexpr std::uint32_t kHighestVersion = 3;

    // What both protocols are reduced to, so that one test can judge windows of either list. All
    // false is the starting point, and a window in that state never counts as filling a screen.
    struct Flags {
        bool maximized = false;
        bool minimized = false;
        bool activated = false;
        bool fullscreen = false;
    };

    // One window of the wlr list. The back pointer is there because a listener gets only its entry
    // as data, yet must reach the list and the report.
    struct Toplevel {
        WaylandToplevels::State* state = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        // Borrowed proxies, compared by address and never destroyed here. A query matches only if
        // it passes the same wl_output that the enter event named.
        std::vector<wl_output*> outputs;
        // Filled by state events and copied to `current` on done; queries must not read it, since
        // the batch may still be incomplete.
        Flags pending;
        Flags current;
    };

    // KWin's list: version 13 announces each window with its uuid, 14 and later add activities,
    // which say nothing of what covers the wallpaper.
    constexpr std::uint32_t kHighestPlasmaVersion = 13;

    // One window of KWin's list. It needs no pending flags, as each state event carries the full
    // set and takes effect at once, and no outputs, as the protocol's events handled here name
    // none.
    struct PlasmaWindow {
        WaylandToplevels::State* state = nullptr;
        org_kde_plasma_window* window = nullptr;
        Flags flags;
    };
} // namespace

struct WaylandToplevels::State {
    std::function<void(const std::string&)> log;
    std::function<void()> changed;
    wl_registry* registry = nullptr;
    // Set only while the answer is awaited; the destructor uses it to tell whether the callback is
    // still to be destroyed.
    wl_callback* initialSync = nullptr;
    // Null until the global is bound, and again after the compositor has sent finished.
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    // A list, so that each handle's listener data, its entry here, stays where it is.
    std::list<Toplevel> toplevels;
    // KWin's own window list, which it offers only to the programs its desktop entries allow.
    org_kde_plasma_window_management* plasma = nullptr;
    // The version bound, not the one offered; it decides which of the two window announcements is
    // acted on. Zero until KWin's global is bound.
    std::uint32_t plasmaVersion = 0;
    std::list<PlasmaWindow> plasmaWindows;
    // While true, KWin's windows are disregarded, even one whose flags still say maximized and
    // active.
    bool desktopShown = false;
    // Whether the compositor announced globals of KWin's own.
    bool kwin = false;
    bool swayTree = false; // sway's IPC tells where the windows lie, beside the list
    // Id of the waiting idle source, 0 when none waits. It must go back to 0 whenever the source
    // ends, or later changes would never be reported.
    guint idleReport = 0;

    // Joins a burst of changes into one call of `changed`: the first adds an idle source, the rest
    // find its id and return. Three windows changing in one dispatch thus give one report, made
    // after all three entries are up to date.
    void scheduleReport()
    {
        if (idleReport)
            return;
        idleReport = g_idle_add(
            [](gpointer data) {
                auto* state = static_cast<State*>(data);
                // Cleared before the callback runs, so that a change noted during it can schedule
                // a new report, and so that the destructor does not remove a source that is
                // already ending.
                state->idleReport = 0;
                state->changed();
                return G_SOURCE_REMOVE;
            },
            this);
    }
};

namespace {
    using State = WaylandToplevels::State;

    // These do nothing but must exist: libwayland aborts the program when an event arrives for
    // which the listener has a null function.
    void handleTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) { }
    void handleAppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) { }
    void handleParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) { }

    void handleOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        // An output is kept once even if entered again, though leaving erases by value and would
        // remove duplicates too.
        if (std::find(toplevel->outputs.begin(), toplevel->outputs.end(), output) == toplevel->outputs.end())
            toplevel->outputs.push_back(output);
    }

    void handleOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output)
    {
        std::erase(static_cast<Toplevel*>(data)->outputs, output);
    }

    // The array holds the complete set of states, not a difference, so the flags are built from
    // nothing: a state that is absent is thereby cleared. An array of 8 bytes holds two values;
    // with maximized and activated in it, minimized and fullscreen become false.
    void handleState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        Flags flags;
        std::size_t count = states->size / sizeof(std::uint32_t);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t value;
            // Copied out byte by byte, as the array's data is untyped and this makes no demand on
            // its alignment.
            std::memcpy(&value, static_cast<const char*>(states->data) + i * sizeof value, sizeof value);
            switch (value) {
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED:
                flags.maximized = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED:
                flags.minimized = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED:
                flags.activated = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN:
                flags.fullscreen = true;
                break;
            // Values unknown here are passed over, so they neither set a flag nor spoil the others
            // in the array.
            default:
                break;
            }
        }
        toplevel->pending = flags;
    }

    // Outputs and states are applied at once; only the state waits for its done event, which
    // ends every batch of changes.
    void handleDone(void* data, zwlr_foreign_toplevel_handle_v1*)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->current = toplevel->pending;
        toplevel->state->scheduleReport();
    }

    void handleClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        // Read before the entry is erased, since `data` points into that entry and dangles
        // afterwards. The handle comes as its own parameter and so stays usable for the destroy
        // call.
        State* state = static_cast<Toplevel*>(data)->state;
        state->toplevels.remove_if([&](const Toplevel& t) { return &t == data; });
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        state->scheduleReport();
    }

    const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
        .title = handleTitle,
        .app_id = handleAppId,
        .output_enter = handleOutputEnter,
        .output_leave = handleOutputLeave,
        .state = handleState,
        .done = handleDone,
        .closed = handleClosed,
        .parent = handleParent,
    };

    void handleToplevel(
        void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* state = static_cast<State*>(data);
        // No report is asked for here: the new entry has no flags and no outputs, so it cannot
        // change an answer until its first done event.
        Toplevel& toplevel = state->toplevels.emplace_back();
        toplevel.state = state;
        toplevel.handle = handle;
        // Attached within the event that creates the handle, so that the handle's own events,
        // dispatched later, find their listener.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, &toplevel);
    }

    void handleFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
    {
        auto* state = static_cast<State*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        // Keeps the destructor from stopping and destroying the manager a second time. The windows
        // already listed keep their entries and handles.
        state->manager = nullptr;
    }

    const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
        .toplevel = handleToplevel,
        .finished = handleFinished,
    };

    void ignoreText(void*, org_kde_plasma_window*, const char*) { }
    void ignoreNumber(void*, org_kde_plasma_window*, std::int32_t) { }
    void ignoreUnsigned(void*, org_kde_plasma_window*, std::uint32_t) { }
    void ignoreEvent(void*, org_kde_plasma_window*) { }
    void ignoreParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) { }
    void ignoreGeometry(
        void*, org_kde_plasma_window*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t)
    {
    }
    void ignoreMenu(void*, org_kde_plasma_window*, const char*, const char*) { }

    // The state is a bit mask with every flag in it, so the whole set is replaced. With only the
    // maximized and active bits set, minimized and fullscreen turn false. No done event follows in
    // this protocol, hence the report from here.
    void handlePlasmaState(void* data, org_kde_plasma_window*, std::uint32_t state)
    {
        auto* window = static_cast<PlasmaWindow*>(data);
        window->flags = Flags {
            .maximized = (state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED) != 0,
            .minimized = (state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED) != 0,
            .activated = (state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0,
            .fullscreen = (state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN) != 0,
        };
        window->state->scheduleReport();
    }

    void handlePlasmaUnmapped(void* data, org_kde_plasma_window* handle)
    {
        // Taken out first, because removing the entry frees what `data` points to.
        State* state = static_cast<PlasmaWindow*>(data)->state;
        state->plasmaWindows.remove_if([&](const PlasmaWindow& w) { return &w == data; });
        org_kde_plasma_window_destroy(handle);
        state->scheduleReport();
    }

    // Members left out of this table would be null, and libwayland aborts on an event without a
    // function. Raising kHighestPlasmaVersion therefore calls for a handler for each event the
    // newer versions add.
    const org_kde_plasma_window_listener kPlasmaWindowListener = {
        .title_changed = ignoreText,
        .app_id_changed = ignoreText,
        .state_changed = handlePlasmaState,
        .virtual_desktop_changed = ignoreNumber,
        .themed_icon_name_changed = ignoreText,
        .unmapped = handlePlasmaUnmapped,
        .initial_state = ignoreEvent,
        .parent_window = ignoreParent,
        .geometry = ignoreGeometry,
        .icon_changed = ignoreEvent,
        .pid_changed = ignoreUnsigned,
        .virtual_desktop_entered = ignoreText,
        .virtual_desktop_left = ignoreText,
        .application_menu = ignoreMenu,
        .activity_entered = ignoreText,
        .activity_left = ignoreText,
        .resource_name_changed = ignoreText,
    };

    // Reached from both announcements, which must exclude each other for a given version. The
    // entry's flags stay false until the first state event, so a window just announced covers
    // nothing.
    void trackPlasmaWindow(State* state, org_kde_plasma_window* handle)
    {
        PlasmaWindow& window = state->plasmaWindows.emplace_back();
        window.state = state;
        window.window = handle;
        org_kde_plasma_window_add_listener(handle, &kPlasmaWindowListener, &window);
    }

    void handleShowDesktop(void* data, org_kde_plasma_window_management*, std::uint32_t shown)
    {
        auto* state = static_cast<State*>(data);
        state->desktopShown = shown == ORG_KDE_PLASMA_WINDOW_MANAGEMENT_SHOW_DESKTOP_ENABLED;
        state->scheduleReport();
    }

    // Before version 13 a window is announced by its number alone; from 13 on by its uuid too,
    // and the number's announcement is left alone, so that no window is tracked twice.
    void handlePlasmaWindow(void* data, org_kde_plasma_window_management* manager, std::uint32_t id)
    {
        auto* state = static_cast<State*>(data);
        if (state->plasmaVersion < 13)
            trackPlasmaWindow(state, org_kde_plasma_window_management_get_window(manager, id));
    }

    void handlePlasmaWindowWithUuid(
        void* data, org_kde_plasma_window_management* manager, std::uint32_t, const char* uuid)
    {
        trackPlasmaWindow(
            static_cast<State*>(data), org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
    }

    // Stacking is of no use here, since only the focused window is judged.
    void ignoreStacking(void*, org_kde_plasma_window_management*, wl_array*) { }
    void ignoreStackingUuids(void*, org_kde_plasma_window_management*, const char*) { }

    const org_kde_plasma_window_management_listener kPlasmaListener = {
        .show_desktop_changed = handleShowDesktop,
        .window = handlePlasmaWindow,
        .stacking_order_changed = ignoreStacking,
        .stacking_order_uuid_changed = ignoreStackingUuids,
        .window_with_uuid = handlePlasmaWindowWithUuid,
    };

    // Runs once for each global, in whatever order the compositor announces them. The first match
    // of each kind is bound and later ones are left alone.
    void handleGlobal(
        void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        auto* state = static_cast<State*>(data);
        // Only a hint for the log line, so the function goes on. The window management global does
        // not carry this prefix, which is how KWin can be recognised while it withholds that list.
        if (std::strncmp(interface, "org_kde_kwin_", std::strlen("org_kde_kwin_")) == 0)
            state->kwin = true;
        if (!state->plasma && std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
            // Bound at the lower of what is offered and what is handled here: an offer of 16 gives
            // 13 and announcements by uuid, an offer of 9 gives 9 and announcements by number.
            state->plasmaVersion = std::min(version, kHighestPlasmaVersion);
            state->plasma = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
                registry, name, &org_kde_plasma_window_management_interface, state->plasmaVersion));
            org_kde_plasma_window_management_add_listener(state->plasma, &kPlasmaListener, state);
            return;
        }
        if (state->manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
            return;
        state->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kHighestVersion)));
        zwlr_foreign_toplevel_manager_v1_add_listener(state->manager, &kManagerListener, state);
    }

    void handleGlobalRemove(void*, wl_registry*, std::uint32_t) { }

    const wl_registry_listener kRegistryListener = {
        .global = handleGlobal,
        .global_remove = handleGlobalRemove,
    };

    // The first sync's answer comes after every global the compositor announced at binding.
    void handleInitialSync(void* data, wl_callback* callback, std::uint32_t)
    {
        auto* state = static_cast<State*>(data);
        wl_callback_destroy(callback);
        state->initialSync = nullptr;
        // The order of the cases matters: KWin's list goes first, whatever else was found; KWin
        // without any list comes next; sway's account is named only after both, and the last case
        // splits on whether a wlr manager was bound.
        if (state->plasma)
            state->log(
                "KWin lists its windows to this copy: the wallpaper counts as covered while the focused "
                "window is maximized or fullscreen");
        else if (state->kwin && !state->manager)
            state->log(
                "KWin shows its windows only to the programs that a desktop entry allows "
                "(X-KDE-Wayland-Interfaces=org_kde_plasma_window_management, as Vesko's installed entry "
                "says); to this copy it does not, so the wallpaper counts as visible whenever it is shown");
        else if (state->swayTree)
            state->log(
                "sway tells where its windows lie: the wallpaper counts as covered while the focused "
                "window on its screen is maximized or fullscreen, or while the windows of the workspace "
                "on its screen leave none of it bare");
        else
            state->log(state->manager
                    ? "the compositor lists its windows but not where they lie nor which "
                      "workspace shows them: the wallpaper counts as covered while the focused "
                      "window on its screen is maximized or fullscreen"
                    : "the compositor does not list its windows: the wallpaper counts as "
                      "visible whenever it is shown");
    }

    const wl_callback_listener kInitialSyncListener = { .done = handleInitialSync };
} // namespace

// The display is borrowed and stays open afterwards. `swayTree` alters only the line logged; the
// answers of focusedWindowFills do not depend on it.
WaylandToplevels::WaylandToplevels(wl_display* display, std::function<void(const std::string&)> log,
    std::function<void()> changed, bool swayTree)
    : m_state(std::make_unique<State>())
{
    // The callbacks are in place before any listener is added, as the handlers call them without
    // testing for empty ones.
    m_state->log = std::move(log);
    m_state->swayTree = swayTree;
    m_state->changed = std::move(changed);
    m_state->registry = wl_display_get_registry(display);
    wl_registry_add_listener(m_state->registry, &kRegistryListener, m_state.get());
    // Asked for after the registry, since the compositor answers requests in order; that order is
    // what makes the globals known when the answer comes.
    m_state->initialSync = wl_display_sync(display);
    wl_callback_add_listener(m_state->initialSync, &kInitialSyncListener, m_state.get());
    // GDK reads and dispatches the queue from now on; the requests must leave now, not at its
    // next flush.
    wl_display_flush(display);
}

WaylandToplevels::~WaylandToplevels()
{
    // The idle source holds a bare pointer to the state, which is freed right after this body, so
    // it has to go.
    if (m_state->idleReport)
        g_source_remove(m_state->idleReport);
    // Each proxy's listener data lies in the state as well. Destroying them all here, windows
    // before their managers and the registry last, means that no later dispatch can reach freed
    // entries.
    for (Toplevel& toplevel : m_state->toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    if (m_state->manager) {
        zwlr_foreign_toplevel_manager_v1_stop(m_state->manager);
        zwlr_foreign_toplevel_manager_v1_destroy(m_state->manager);
    }
    for (PlasmaWindow& window : m_state->plasmaWindows)
        org_kde_plasma_window_destroy(window.window);
    if (m_state->plasma)
        org_kde_plasma_window_management_destroy(m_state->plasma);
    if (m_state->initialSync)
        wl_callback_destroy(m_state->initialSync);
    wl_registry_destroy(m_state->registry);
}

// Needs focus, not minimized, and either fullscreen or maximized with `maximizedCovers`. A focused
// maximized window gives true with `maximizedCovers` and false without it; a fullscreen one
// without focus gives false both ways.
bool WaylandToplevels::focusedWindowFills(wl_output* output, bool maximizedCovers) const
{
    // KWin's list says nothing of outputs: its focused window counts on every screen.
    auto fills = [maximizedCovers](const Flags& flags) {
        return (flags.fullscreen || (maximizedCovers && flags.maximized)) && flags.activated
            && !flags.minimized;
    };
    // Showing the desktop rules out KWin's windows only; the wlr list below is still consulted.
    if (!m_state->desktopShown
        && std::any_of(m_state->plasmaWindows.begin(), m_state->plasmaWindows.end(),
            [&](const PlasmaWindow& w) { return fills(w.flags); }))
        return true;
    // Here the window must also have entered `output`, so one with no known output counts nowhere.
    // With both lists empty the result is false.
    return std::any_of(m_state->toplevels.begin(), m_state->toplevels.end(), [&](const Toplevel& t) {
        const Flags& flags = t.current;
        bool fills = flags.fullscreen || (maximizedCovers && flags.maximized);
        return fills && flags.activated && !flags.minimized
            && std::find(t.outputs.begin(), t.outputs.end(), output) != t.outputs.end();
    });
}

} // namespace vesko::platform::gtk
