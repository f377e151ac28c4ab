/*
 * Asks the OpenGL driver for its name through a throwaway GDK window and context, and tells a CPU
 * rasterizer from a GPU by looking for known names in it.
 */
#include "platform/gtk/window/gl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

namespace vesko::platform::gtk {

std::optional<std::string> glRendererName()
{
    // A context needs a window to be made for; an unmapped one serves and is never shown.
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(probe);
    std::optional<std::string> renderer;
    g_autoptr(GdkGLContext) context = gdk_window_create_gl_context(gtk_widget_get_window(probe), nullptr);
    if (context && gdk_gl_context_realize(context, nullptr)) {
        gdk_gl_context_make_current(context);
        // The name may be null even with a current context; the result then stays empty. The
        // string is copied while the context still exists.
        if (const GLubyte* name = glGetString(GL_RENDERER))
            renderer = reinterpret_cast<const char*>(name);
        gdk_gl_context_clear_current();
    }
    gtk_widget_destroy(probe);
    return renderer;
}

bool isSoftwareRenderer(std::string_view renderer)
{
    // Matching works on a lowercase copy and anywhere in the name, so "Mesa LLVMpipe" counts as
    // software.
    std::string lower(renderer);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (std::string_view software : { "llvmpipe", "softpipe", "swrast", "software rasterizer" }) {
        if (lower.find(software) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace vesko::platform::gtk
