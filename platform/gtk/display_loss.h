// The end of the display the wallpaper shows on: the X server or the Wayland compositor went
// away, as it does at the end of a session. GDK would end the process with status 1 (a failure)
// from wherever it noticed; this ends it as a quit, with status 0, once `lost` has been told.
// Nothing of GTK can be used any more by then, so the process ends without unwinding: its web
// processes see their connection end and end too.
#pragma once

#include <gdk/gdk.h>

#include <functional>

namespace vesko::platform::gtk {

// Watches `display` for its end for the life of the process. While the watch lives, `lost` runs
// once, on the main thread, just before the process ends; afterwards the process just ends.
class DisplayLossWatch {
public:
    DisplayLossWatch(GdkDisplay* display, std::function<void()> lost);
    ~DisplayLossWatch() { *m_lost = nullptr; }
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

private:
    // Kept for the life of the process, as the display's handlers are.
    std::function<void()>* m_lost;
};

} // namespace vesko::platform::gtk
