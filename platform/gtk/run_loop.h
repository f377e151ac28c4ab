// Timers and delayed work on the GLib main loop of the main thread.
#pragma once

#include "platform/platform.h"

#include <glib.h>

namespace vesko::platform::gtk {

class GtkRunLoop final : public RunLoop {
public:
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> block) override;
    void dispatchAfter(double delay, std::function<void()> work) override;
    void dispatchAsync(std::function<void()> work) override;
};

} // namespace vesko::platform::gtk
