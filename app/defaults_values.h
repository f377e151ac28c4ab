// Typed reads of user defaults: a value of another type than the one asked for reads as absent.
#pragma once

#include "platform/platform.h"
#include "platform/value_read.h"

#include <optional>
#include <string>

namespace vesko {

inline std::optional<std::string> stringDefault(const platform::Defaults& defaults, const std::string& key)
{
    return platform::valueAs<std::string>(defaults.object(key));
}

inline std::optional<bool> boolDefault(const platform::Defaults& defaults, const std::string& key)
{
    return platform::valueAs<bool>(defaults.object(key));
}

} // namespace vesko
