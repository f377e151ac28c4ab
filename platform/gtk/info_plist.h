// A bundle's information dictionary, read from its Info.plist (XML or binary) with libplist.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace vesko::platform::gtk {

using InfoDictionary = std::map<std::string, Value>;

// Info.plist files are a few kilobytes; anything far larger is not one.
inline constexpr std::size_t kInfoPlistLimit = 1024 * 1024;

// The top-level entries of a property list whose root is a dictionary: strings, booleans,
// integers and reals; nested dictionaries, arrays, dates and data are left out, and so is an
// entry whose key or string value holds a NUL character. Otherwise why there is none: the file
// is missing, not a regular file, too large, unreadable, or malformed (no property list, or its
// root is no dictionary).
std::variant<InfoDictionary, std::string> parseInfoPlist(const std::string& bytes);
std::variant<InfoDictionary, std::string> readInfoPlist(const std::filesystem::path& file);

} // namespace vesko::platform::gtk
