// The reload budget after the page's process is lost: a reload that is owed is granted only
// while the wallpaper is on screen, and at most three times in a window of 600 seconds of system
// uptime, so a page that keeps dying never reloads in a tight loop.
#pragma once

#include <optional>

#include <cstdint>

namespace vesko {

struct RecoveryPolicy {
    static constexpr double kWindowSeconds = 600.0;
    static constexpr std::int64_t kReloadsPerWindow = 3;

    std::int64_t attempts = 0; // reloads granted in the current window
    bool pending = false; // a reload is owed and not yet granted

    // Forgets the owed reload and the window.
    void reset() { *this = RecoveryPolicy(); }

    // Records that a reload is owed. The time does not matter; the answer is always true.
    bool request(double now);

    // Whether the owed reload may happen now, given whether the wallpaper is on screen and the
    // system uptime in seconds.
    bool consume(bool awake, double now);

    // When the current window began, in seconds of uptime; 0.0 while none has begun.
    double windowBegan() const { return began; }

    // While an owed reload waits only for the window to end (the wallpaper is on screen and the
    // window's reloads are spent), the uptime at which it may happen; none otherwise.
    std::optional<double> heldBackUntil(bool awake, double now) const;

    // The window whose held-back reload the log has told of, so that it tells once.
    double heldBackToldFor = -1.0;

private:
    // The window is anchored at its first granted reload and never slides.
    double began = 0.0;
};

} // namespace vesko
