// Timers and delayed work on the GLib main loop of the main thread, and work on threads of its
// own whose completion comes back to that loop.
#pragma once

#include "platform/platform.h"

#include <glib.h>

namespace vesko::platform::gtk {

class GtkRunLoop final : public RunLoop {
public:
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> block) override;
    void dispatchAfter(double delay, std::function<void()> work) override;
    void dispatchAsync(std::function<void()> work) override;
    std::unique_ptr<BackgroundWork> runInBackground(
        std::function<void(std::stop_token)> work, std::function<void()> done) override;

    // Where a failure of work on a thread goes, as a line for the log; called on the main thread.
    void setReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }

private:
    std::function<void(const std::string&)> m_report;
};

} // namespace vesko::platform::gtk
