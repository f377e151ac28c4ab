// Any text gets an answer from the feed reader, never a crash: an appcast whose items all name
// a version, or a reason; and the newest item is one of the items, newer than or equal to each.

#include "updates/appcast.h"
#include "updates/version.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = vesko::updates::parseAppcast(text);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        if (why->empty())
            std::abort();
        return 0;
    }
    const auto& appcast = std::get<vesko::updates::Appcast>(parsed);
    auto newest = vesko::updates::newestItem(appcast);
    if (appcast.items.empty() != !newest)
        std::abort();
    for (const auto& item : appcast.items) {
        if (item.version.empty() || vesko::updates::compareVersions(newest->version, item.version) < 0)
            std::abort();
    }
    return 0;
}
