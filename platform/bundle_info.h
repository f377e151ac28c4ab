// What the bundle says of itself, read one way by every reader, the core's and the ports': a key
// that is absent, holds no text or holds empty text reads as absent, and the display name and
// the executable's name have one fallback each.
#pragma once

#include "platform/platform.h"
#include "platform/value_read.h"

#include <optional>
#include <string>

namespace vesko::platform {

// Names and keys of the bundle's information.
inline constexpr const char* kDisplayNameKey = "CFBundleDisplayName";
inline constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kIdentifierKey = "CFBundleIdentifier";
inline constexpr const char* kExecutableKey = "CFBundleExecutable";
// What stands in for a display name the bundle does not give, and for its executable's name.
inline constexpr const char* kFallbackDisplayName = "Vesko";
inline constexpr const char* kFallbackExecutableName = "vesko";

// The text under `key`; none where there is none, it is not text, or it is empty.
inline std::optional<std::string> infoText(const std::optional<Value>& value)
{
    std::optional<std::string> text = valueAs<std::string>(value);
    if (text && text->empty())
        return std::nullopt;
    return text;
}

inline std::optional<std::string> infoText(const Bundle& bundle, const std::string& key)
{
    return infoText(bundle.infoValue(key));
}

// The name the application shows: the display name, else "Vesko".
inline std::string displayName(const Bundle& bundle)
{
    return infoText(bundle, kDisplayNameKey).value_or(kFallbackDisplayName);
}

// The bundle's short version string; none where it gives none.
inline std::optional<std::string> shortVersion(const Bundle& bundle)
{
    return infoText(bundle, kShortVersionKey);
}

} // namespace vesko::platform
