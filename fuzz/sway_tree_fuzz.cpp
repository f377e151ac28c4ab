// Any bytes as sway's reply to a tree request give a list of outputs, never a crash, an abort or
// a GLib warning of a call on a node of the wrong kind; no output counts as covered without an
// area.

#include "platform/gtk/wayland/sway_windows.h"

#include <glib.h>

#include <cstdlib>
#include <string>

using namespace vesko::platform::gtk;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A critical warning is a call made on a node of the wrong kind: a fault here.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string json(reinterpret_cast<const char*>(data), size);
    for (const SwayWindows::Output& output : swayOutputsFromTree(json)) {
        if (output.covered && (output.area.width < 0 || output.area.height < 0))
            std::abort();
    }
    return 0;
}
