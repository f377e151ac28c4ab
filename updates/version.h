// Version strings as bundles and feeds write them ("1.4", "1.10.2", "2.0b1").
#pragma once

#include <string_view>

namespace vesko::updates {

// Compares dotted version strings part by part, a missing part counting as "0": each part by
// its leading number, then by the text after it ("1.4b" is newer than "1.4a", "1.10" than
// "1.9"); a part without a number is older than any with one. Negative, zero or positive as `a`
// is older than, the same as or newer than `b`; the order is total.
int compareVersions(std::string_view a, std::string_view b);

} // namespace vesko::updates
