/*
 * Derives D-Bus names from a dotted bundle identifier and reads process ids back out of them. A
 * base name leaves room for the longest instance name, so instanceBusName() checks no length;
 * instanceProcessIdentifier() accepts only the spelling that instanceBusName() gives a positive
 * pid.
 */
#include "platform/linux/bus_names.h"

#include <charconv>
#include <vector>

namespace vesko::platform::os {

namespace {
    constexpr std::string_view kInstanceSuffix = ".Instance";
    // The bus allows 255 characters; an instance name adds the suffix and up to 10 digits.
    constexpr std::size_t kMaximumBusNameLength = 255 - kInstanceSuffix.size() - 10;

    bool isNameCharacter(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
} // namespace

std::optional<std::string> busNameForBundleIdentifier(std::string_view bundleIdentifier)
{
    std::vector<std::string> elements;
    std::string element;
    auto finish = [&] {
        // Empty elements are dropped, so leading, trailing or doubled dots vanish.
        if (!element.empty())
            elements.push_back(std::move(element));
        element.clear();
    };
    for (char c : bundleIdentifier) {
        if (c == '.') {
            finish();
            continue;
        }
        // A bus name element may not start with a digit: "com.3d-app" becomes "com._3d_app".
        if (element.empty() && c >= '0' && c <= '9')
            element += '_';
        element += isNameCharacter(c) ? c : '_';
    }
    finish();
    if (elements.size() < 2)
        return std::nullopt;

    std::string name;
    for (const std::string& part : elements) {
        if (!name.empty())
            name += '.';
        name += part;
    }
    // The limit works out at 255 - 9 - 10 = 236 characters.
    if (name.size() > kMaximumBusNameLength)
        return std::nullopt;
    return name;
}

std::string instanceBusName(std::string_view busName, std::int32_t pid)
{
    return std::string(busName) + std::string(kInstanceSuffix) + std::to_string(pid);
}

std::optional<std::int32_t> instanceProcessIdentifier(std::string_view name, std::string_view busName)
{
    // The length test demands at least one character after the suffix, so digits.front() below is
    // defined.
    if (name.size() <= busName.size() + kInstanceSuffix.size() || name.substr(0, busName.size()) != busName
        || name.substr(busName.size(), kInstanceSuffix.size()) != kInstanceSuffix)
        return std::nullopt;
    std::string_view digits = name.substr(busName.size() + kInstanceSuffix.size());
    // from_chars would take a minus sign or leading zeros, so both are ruled out first.
    if (digits.front() < '1' || digits.front() > '9')
        return std::nullopt;
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Trailing characters ("42x") and values over 2147483647 end here.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return pid;
}

} // namespace vesko::platform::os
