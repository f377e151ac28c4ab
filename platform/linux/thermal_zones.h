// The machine's thermal state, from the kernel's thermal zones (/sys/class/thermal): each
// zone's temperature against its own trip points. At or above an "active" trip (fans) the state
// is fair, at or above a "passive" one (the kernel throttles) serious, at or above "hot" or
// "critical" critical; the machine is in the worst state of any zone. Zones without a readable
// temperature, disabled zones and trip points at or below 0 are left out.
#pragma once

#include "platform/platform.h"

#include <filesystem>

namespace vesko::platform::os {

ThermalState thermalStateOfZones(const std::filesystem::path& thermalRoot);

} // namespace vesko::platform::os
