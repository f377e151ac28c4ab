// One typed read of a platform::Value: a value of another kind than the one asked for, or none
// at all, reads as absent.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <variant>

namespace vesko::platform {

// The value as T; none when there is no value or it holds another kind.
template <class T> std::optional<T> valueAs(const std::optional<Value>& value)
{
    if (const T* held = value ? std::get_if<T>(&*value) : nullptr)
        return *held;
    return std::nullopt;
}

// The entry `key` of a map of values as T; none when the map has no such entry or it holds
// another kind.
template <class T, class Map> std::optional<T> valueAt(const Map& map, const std::string& key)
{
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    if (const T* held = std::get_if<T>(&found->second))
        return *held;
    return std::nullopt;
}

} // namespace vesko::platform
