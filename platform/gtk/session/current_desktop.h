// The desktop the session says it runs, as desktop entries read it.
#pragma once

#include <glib.h>

namespace vesko::platform::gtk {

// Whether XDG_CURRENT_DESKTOP, a list separated by colons, names `desktop`.
inline bool currentDesktopIncludes(const char* desktop)
{
    const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
    g_auto(GStrv) names = g_strsplit(desktops ? desktops : "", ":", -1);
    return g_strv_contains(names, desktop);
}

} // namespace vesko::platform::gtk
