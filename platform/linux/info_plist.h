// A bundle's information dictionary, read from its Info.plist (XML or binary) with libplist.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesko::platform::os {

using InfoDictionary = std::map<std::string, Value>;
// The top-level lists of an information dictionary, each as the records of its elements.
using InfoLists = std::map<std::string, std::vector<InfoRecord>>;
inline constexpr std::uint32_t kMaxInfoListElements = 1024;

// Info.plist files are a few kilobytes; anything far larger is not one.
inline constexpr std::size_t kInfoPlistLimit = 1024 * 1024;

// The top-level entries of a property list whose root is a dictionary: strings, booleans,
// integers and reals; nested dictionaries, arrays, dates and data are left out, and so is an
// entry whose key or string value holds a NUL character. Otherwise why there is none: the file
// is missing, not a regular file, too large, unreadable, or malformed (no property list, or its
// root is no dictionary). With `lists`, the top-level arrays go there: their first
// kMaxInfoListElements elements, a dictionary as its scalar entries (under the same rules) and any
// other element as an empty record.
std::variant<InfoDictionary, std::string> parseInfoPlist(
    const std::string& bytes, InfoLists* lists = nullptr);
std::variant<InfoDictionary, std::string> readInfoPlist(
    const std::filesystem::path& file, InfoLists* lists = nullptr);

// The NAME of a bundle's executable, Contents/Linux/NAME: its CFBundleExecutable where that is
// one path component, else "vesko". The one rule for starting a bundle, checking an update's
// and proving that a running process is a copy of ours.
std::string bundleExecutableName(const InfoDictionary& info);

} // namespace vesko::platform::os
