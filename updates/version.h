// Version strings as bundles and feeds write them ("1.4", "1.10.2", "2.0b1").
#pragma once

#include <string_view>

namespace vesko::updates {

// Compares dotted version strings part by part, numerically where both parts are numbers and
// as text otherwise, a missing part counting as "0": negative, zero or positive as `a` is older
// than, the same as or newer than `b`.
int compareVersions(std::string_view a, std::string_view b);

} // namespace vesko::updates
