/*
 * Shows a window's frames on a sub-surface laid over it, from a small set of shared-memory
 * buffers. present() records the damage, both for the compositor (m_pending) and for each buffer
 * (its `stale` region), and showPending() then paints a free buffer and commits it. While a frame
 * callback is due, or the compositor holds every buffer, the damage just gathers. frameDone() and
 * bufferReleased() then ask the window, through askForPresent(), to call present() again.
 */
#include "platform/gtk/wayland/shm_presenter.h"

#include "platform/gtk/wayland/globals.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vesko::platform::gtk {

namespace {
    // One buffer on the screen, one the compositor may still be reading, and one to draw into.
    constexpr std::size_t kMostBuffers = 3;

    struct Globals {
        wl_shm* shm = nullptr;
        wl_subcompositor* subcompositor = nullptr;
    };

    // Bound for GDK's default queue, on which its events and those of the objects made from them
    // are dispatched.
    Globals bindGlobals(wl_display* display)
    {
        Globals globals;
        readGlobals(display,
            [&globals](wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
                wl_proxy* bound = nullptr;
                if (!globals.shm && std::strcmp(interface, wl_shm_interface.name) == 0) {
                    globals.shm
                        = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
                    bound = reinterpret_cast<wl_proxy*>(globals.shm);
                } else if (!globals.subcompositor
                    && std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
                    globals.subcompositor = static_cast<wl_subcompositor*>(
                        wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
                    bound = reinterpret_cast<wl_proxy*>(globals.subcompositor);
                }
                if (bound)
                    wl_proxy_set_queue(bound, nullptr);
            });
        return globals;
    }

    template <typename Use> void forEachRectangle(const cairo_region_t* region, Use use)
    {
        for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
            cairo_rectangle_int_t area;
            cairo_region_get_rectangle(region, i, &area);
            use(area);
        }
    }
} // namespace

// A buffer is `busy` from the commit that shows it until the compositor releases it, and its
// pixels must not be written in between. The destructor frees only what was obtained, so
// freeBuffer() can drop a half-made buffer at any step.
struct ShmPresenter::Buffer {
    ShmPresenter* owner = nullptr;
    wl_buffer* buffer = nullptr;
    void* pixels = MAP_FAILED;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool busy = false;
    // What of the frame this buffer does not hold yet, in points.
    cairo_region_t* stale = nullptr;

    ~Buffer()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels != MAP_FAILED)
            munmap(pixels, size);
        if (stale)
            cairo_region_destroy(stale);
    }
};

const wl_callback_listener ShmPresenter::kFrameListener = { .done = ShmPresenter::frameDone };
const wl_buffer_listener ShmPresenter::kBufferListener = { .release = ShmPresenter::bufferReleased };

std::unique_ptr<ShmPresenter> ShmPresenter::create(
    wl_display* display, wl_compositor* compositor, Window window)
{
    if (!display || !compositor)
        return nullptr;
    Globals globals = bindGlobals(display);
    if (!globals.shm || !globals.subcompositor) {
        // Whichever of the two was bound is given back here, since no presenter takes it over.
        if (globals.shm)
            wl_shm_destroy(globals.shm);
        if (globals.subcompositor)
            wl_subcompositor_destroy(globals.subcompositor);
        return nullptr;
    }
    return std::unique_ptr<ShmPresenter>(
        new ShmPresenter(compositor, globals.shm, globals.subcompositor, std::move(window)));
}

ShmPresenter::ShmPresenter(
    wl_compositor* compositor, wl_shm* shm, wl_subcompositor* subcompositor, Window window)
    : m_compositor(compositor)
    , m_shm(shm)
    , m_subcompositor(subcompositor)
    , m_window(std::move(window))
    , m_pending(cairo_region_create())
{
}

ShmPresenter::~ShmPresenter()
{
    detach();
    cairo_region_destroy(m_pending);
    wl_subcompositor_destroy(m_subcompositor);
    wl_shm_destroy(m_shm);
}

void ShmPresenter::detach()
{
    if (m_frameCallback)
        wl_callback_destroy(m_frameCallback);
    m_frameCallback = nullptr;
    if (m_subsurface)
        wl_subsurface_destroy(m_subsurface);
    m_subsurface = nullptr;
    if (m_surface)
        wl_surface_destroy(m_surface);
    m_surface = nullptr;
    m_parent = nullptr;
    m_surfaceScale = 1;
    // A new surface shows nothing yet: the next frame is shown whole.
    m_width = 0;
    m_height = 0;
    // With its surface gone the compositor holds none of the buffers.
    m_buffers.clear();
}

bool ShmPresenter::present(wl_surface* parent, int width, int height, int scale, const cairo_region_t* damage)
{
    if (!parent || width <= 0 || height <= 0 || scale <= 0)
        return false;
    if (parent != m_parent) {
        detach();
        m_parent = parent;
        m_surface = wl_compositor_create_surface(m_compositor);
        m_subsurface = wl_subcompositor_get_subsurface(m_subcompositor, m_surface, parent);
        wl_subsurface_set_position(m_subsurface, 0, 0);
        // Desynchronised, the sub-surface's commits take effect by themselves; otherwise each
        // frame would wait for a commit of the parent.
        wl_subsurface_set_desync(m_subsurface);
        // Input goes to the window below, which decides what to take.
        wl_region* nothing = wl_compositor_create_region(m_compositor);
        wl_surface_set_input_region(m_surface, nothing);
        wl_region_destroy(nothing);
        m_window.commitParent();
    }
    const cairo_rectangle_int_t whole = { 0, 0, width, height };
    cairo_region_t* changed = cairo_region_create_rectangle(&whole);
    // `damage` counts only against an unchanged size and scale. Going from 800 x 600 to 801 x 600,
    // or coming here after detach() has set the size to zero, leaves `changed` the whole
    // rectangle.
    if (width == m_width && height == m_height && scale == m_scale)
        cairo_region_intersect(changed, damage);
    m_width = width;
    m_height = height;
    m_scale = scale;
    cairo_region_union(m_pending, changed);
    // Every buffer misses this change, busy ones too, so each keeps its own debt. With buffers A
    // and B and changes D1, then D2: A is painted with D1 and owes nothing; if A is still busy at
    // D2, B is painted with D1 and D2 together, and A owes D2.
    for (const auto& buffer : m_buffers)
        cairo_region_union(buffer->stale, changed);
    cairo_region_destroy(changed);
    // The compositor has not drawn the last frame yet: the damage stays in m_pending, and
    // frameDone() asks for another call.
    if (m_frameCallback)
        return true;
    if (!showPending()) {
        // The sub-surface is taken away because it lies over the parent and would hide what the
        // caller now paints there.
        detach();
        return false;
    }
    return true;
}

// Finds a buffer of the current pixel size that the compositor does not hold, or makes one while
// there are fewer than kMostBuffers. Null has two meanings, which showPending() tells apart by the
// count: at the limit it is a wait, below it a failure.
ShmPresenter::Buffer* ShmPresenter::freeBuffer()
{
    const int width = m_width * m_scale;
    const int height = m_height * m_scale;
    // Buffers of another size are of no more use.
    std::erase_if(m_buffers, [&](const std::unique_ptr<Buffer>& buffer) {
        // Busy buffers of an old size stay and count towards the limit until they are released; a
        // later call drops them.
        return !buffer->busy && (buffer->width != width || buffer->height != height);
    });
    for (const auto& buffer : m_buffers) {
        if (!buffer->busy && buffer->width == width && buffer->height == height)
            return buffer.get();
    }
    if (m_buffers.size() >= kMostBuffers)
        return nullptr;

    auto buffer = std::make_unique<Buffer>();
    buffer->owner = this;
    buffer->width = width;
    buffer->height = height;
    buffer->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // For 1920 x 1080 points at scale 2 the stride is 3840 * 4 = 15360 bytes and the size 15360 *
    // 2160 = 33177600.
    buffer->size = std::size_t(buffer->stride) * std::size_t(height);
    // A pool's size is a 32-bit signed number; a screen beyond it is left to GTK.
    if (buffer->stride <= 0 || buffer->size > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return nullptr;
    const cairo_rectangle_int_t whole = { 0, 0, m_width, m_height };
    buffer->stale = cairo_region_create_rectangle(&whole);
    int fd = memfd_create("vesko-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    bool made = ftruncate(fd, off_t(buffer->size)) == 0;
    // The compositor maps the same memory: it must never shrink under it.
    made = made && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) == 0;
    if (made)
        buffer->pixels = mmap(nullptr, buffer->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (!made || buffer->pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, int(buffer->size));
    buffer->buffer
        = wl_shm_pool_create_buffer(pool, 0, width, height, buffer->stride, WL_SHM_FORMAT_ARGB8888);
    // The wl_buffer keeps the pool's memory alive and the mapping outlives the descriptor, so both
    // handles can go.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The listener gets the Buffer's own address, which stays the same when the unique_ptr moves
    // into the vector.
    wl_buffer_add_listener(buffer->buffer, &kBufferListener, buffer.get());
    m_buffers.push_back(std::move(buffer));
    return m_buffers.back().get();
}

bool ShmPresenter::showPending()
{
    if (cairo_region_is_empty(m_pending))
        return true;
    Buffer* buffer = freeBuffer();
    if (!buffer) {
        // Every buffer is still the compositor's: the next one it gives back shows the frame.
        return m_buffers.size() >= kMostBuffers;
    }
    if (m_surfaceScale != m_scale) {
        m_surfaceScale = m_scale;
        wl_surface_set_buffer_scale(m_surface, m_scale);
    }

    cairo_surface_t* target = cairo_image_surface_create_for_data(static_cast<unsigned char*>(buffer->pixels),
        CAIRO_FORMAT_ARGB32, buffer->width, buffer->height, buffer->stride);
    cairo_surface_set_device_scale(target, m_scale, m_scale);
    cairo_t* cr = cairo_create(target);
    // The clip is `stale`, not m_pending, because this buffer may have missed earlier frames too.
    // The area is cleared before painting, or old pixels would show through wherever the window
    // paints translucently.
    forEachRectangle(buffer->stale, [cr](const cairo_rectangle_int_t& area) {
        cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    });
    cairo_clip(cr);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    m_window.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_region_destroy(buffer->stale);
    buffer->stale = cairo_region_create();

    wl_surface_attach(m_surface, buffer->buffer, 0, 0);
    // The compositor is told of m_pending, the change since the last commit, which can be less
    // than what was just painted.
    forEachRectangle(m_pending, [this](const cairo_rectangle_int_t& area) {
        wl_surface_damage(m_surface, area.x, area.y, area.width, area.height);
    });
    cairo_region_subtract(m_pending, m_pending);
    // The callback request belongs to the state that the commit applies, so it has to come before
    // the commit.
    m_frameCallback = wl_surface_frame(m_surface);
    wl_callback_add_listener(m_frameCallback, &kFrameListener, this);
    wl_surface_commit(m_surface);
    buffer->busy = true;
    return true;
}

void ShmPresenter::askForPresent()
{
    // A buffer released while a frame callback is still due asks for nothing, because present()
    // would only hold the frame back again; frameDone() asks then.
    if (!m_frameCallback && !cairo_region_is_empty(m_pending))
        m_window.wantsPresent();
}

void ShmPresenter::frameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* self = static_cast<ShmPresenter*>(data);
    wl_callback_destroy(callback);
    // Cleared first, or askForPresent() would take the frame as still outstanding and not ask.
    self->m_frameCallback = nullptr;
    self->askForPresent();
}

void ShmPresenter::bufferReleased(void* data, wl_buffer*)
{
    auto* buffer = static_cast<Buffer*>(data);
    buffer->busy = false;
    buffer->owner->askForPresent();
}

} // namespace vesko::platform::gtk
