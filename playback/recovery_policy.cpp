/*
 * Keeps an owed reload pending across refusals until a call can spend one of the window's three
 * grants on it.
 */
#include "playback/recovery_policy.h"

namespace vesko {

bool RecoveryPolicy::request(double)
{
    pending = true;
    return true;
}

bool RecoveryPolicy::consume(bool awake, double now)
{
    if (!awake || !pending)
        return false;
    // The comparison is strict: exactly 600 seconds after it began, the window still holds, as in
    // heldBackUntil.
    if (began == 0.0 || now - began > kWindowSeconds) {
        began = now;
        attempts = 0;
    }
    if (attempts >= kReloadsPerWindow)
        return false;
    pending = false;
    ++attempts;
    return true;
}

std::optional<double> RecoveryPolicy::heldBackUntil(bool awake, double now) const
{
    if (!awake || !pending || began == 0.0 || now - began > kWindowSeconds || attempts < kReloadsPerWindow)
        return std::nullopt;
    return began + kWindowSeconds;
}

} // namespace vesko
