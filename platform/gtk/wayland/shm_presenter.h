// Frames shown on a Wayland sub-surface of a window from shared-memory buffers of our own, which
// are drawn into again once the compositor gives them back.
//
// GTK 3 keeps one spare buffer per window, and only while the compositor gives the last one
// back before the next frame. A compositor that reads a client's buffer in place (sway and the
// other wlroots compositors with their pixman renderer) holds the last buffer until the next one
// replaces it, so GTK makes a new window-sized buffer every frame: pages the kernel must clear,
// fault in and free again, most of what a frame costs the UI process there. The presenter keeps
// up to three buffers and paints into each only what changed since it was last shown.
//
// Main thread only: the buffers' and frame callbacks' events come with GDK's, on the default
// queue. A parent that goes away must be detached from before another surface is made, since
// the presenter knows its parent only by its pointer.
#pragma once

#include <cairo.h>
#include <wayland-client.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesko::platform::gtk {

class ShmPresenter {
public:
    // What the presenter asks of the window it shows frames for.
    struct Window {
        // Paints what is shown into a context in points, clipped to what must be painted anew;
        // run within `present` only.
        std::function<void(cairo_t*)> paint;
        // Asks for a call of `present`, once a frame held back can be shown.
        std::function<void()> wantsPresent;
        // Asks for a commit of the parent surface, which puts a new sub-surface in place: the
        // first frame on a new parent shows only then.
        std::function<void()> commitParent;
    };

    // Null where the compositor offers no shared memory or no sub-surfaces.
    static std::unique_ptr<ShmPresenter> create(
        wl_display* display, wl_compositor* compositor, Window window);
    ~ShmPresenter();
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // Shows `width` x `height` points at `scale` pixels a point over the whole of `parent`, where
    // `damage`, in points, is what changed since the last call. Returns false where it could not
    // (no buffer could be made), and the caller paints the frame itself. Paints at once; while the
    // compositor has not yet drawn the last frame, or holds every buffer, it keeps the damage and
    // asks for another call once it has.
    bool present(wl_surface* parent, int width, int height, int scale, const cairo_region_t* damage);
    // Forgets the parent, which is about to go or has gone, with the sub-surface on it.
    void detach();

    struct Buffer;

private:
    ShmPresenter(wl_compositor* compositor, wl_shm* shm, wl_subcompositor* subcompositor, Window window);
    void askForPresent();
    bool showPending();
    Buffer* freeBuffer();
    static void frameDone(void* data, wl_callback* callback, std::uint32_t);
    static void bufferReleased(void* data, wl_buffer*);
    static const wl_callback_listener kFrameListener;
    static const wl_buffer_listener kBufferListener;

    wl_compositor* m_compositor;
    wl_shm* m_shm;
    wl_subcompositor* m_subcompositor;
    Window m_window;
    wl_surface* m_parent = nullptr;
    wl_surface* m_surface = nullptr;
    wl_subsurface* m_subsurface = nullptr;
    wl_callback* m_frameCallback = nullptr;
    // The buffer scale the sub-surface was last given.
    int m_surfaceScale = 1;
    // The size to show and what of it the compositor has not seen yet.
    int m_width = 0;
    int m_height = 0;
    int m_scale = 0;
    cairo_region_t* m_pending;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
};

} // namespace vesko::platform::gtk
