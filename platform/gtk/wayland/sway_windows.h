// Where sway's windows lie, as sway tells over its IPC socket ($SWAYSOCK): for each output,
// whether the windows of the workspace it shows leave any of that workspace bare. The window
// list of the Wayland protocol (wayland_toplevels.h) tells no geometry, so without this a
// tiled window that fills the screen would not count as covering the wallpaper.
//
// One connection, read and written without blocking on the main loop: a subscription to
// window, workspace and output events, each of which brings a fresh tree (one request at a
// time, asked again if more events came meanwhile).
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesko::platform::gtk {

class SwayWindows {
public:
    // Null where the environment names no sway socket or it cannot be reached. `changed` runs
    // when what `covers` answers may have changed.
    static std::unique_ptr<SwayWindows> connect(std::function<void()> changed);
    ~SwayWindows();
    SwayWindows(const SwayWindows&) = delete;
    SwayWindows& operator=(const SwayWindows&) = delete;

    // Whether the output at `output` (logical pixels) shows a workspace whose windows cover all
    // of it; false until sway has sent its first tree.
    bool covers(const GdkRectangle& output) const;

    struct Output {
        GdkRectangle area {};
        bool covered = false;
    };

private:
    SwayWindows(GObjectPtr<GSocket> socket, std::function<void()> changed);
    static gboolean readable(GSocket* socket, GIOCondition condition, gpointer self);
    static gboolean writable(GSocket* socket, GIOCondition condition, gpointer self);
    void send(unsigned type, const std::string& payload);
    bool flush();
    bool receive();
    void handle(unsigned type, const std::string& payload);
    void askTree();
    // Ends the connection, and tells that nothing is known to cover any output now.
    void close();
    // Ends the connection; whether outputs were known.
    bool shutDown();

    GObjectPtr<GSocket> m_socket;
    GSource* m_source = nullptr;
    GSource* m_writeSource = nullptr; // while a request waits to be sent
    std::function<void()> m_changed;
    std::string m_in;
    std::string m_out;
    bool m_treeAsked = false;
    bool m_treeStale = false;
    std::vector<Output> m_outputs;
};

// The outputs of a GET_TREE reply and whether each is covered; empty for text that is no
// tree. Kept apart for its tests.
std::vector<SwayWindows::Output> swayOutputsFromTree(const std::string& json);

} // namespace vesko::platform::gtk
