// Typed reads of user defaults: a value of another type than the one asked for reads as absent.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>

namespace vesko {

inline std::optional<std::string> stringDefault(const platform::Defaults& defaults, const std::string& key)
{
    std::optional<platform::Value> value = defaults.object(key);
    if (const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr)
        return *text;
    return std::nullopt;
}

inline std::optional<bool> boolDefault(const platform::Defaults& defaults, const std::string& key)
{
    std::optional<platform::Value> value = defaults.object(key);
    if (const bool* flag = value ? std::get_if<bool>(&*value) : nullptr)
        return *flag;
    return std::nullopt;
}

} // namespace vesko
