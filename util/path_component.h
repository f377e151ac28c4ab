// Names that come from outside (a bundle's display name or identifier) and end up in paths.
#pragma once

#include <string_view>

namespace vesko {

// Whether `name` can stand as one entry of a folder, so that appending it to the folder's path
// names something inside that folder: not empty, not "." or "..", and free of "/" and NUL.
inline bool isPathComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

} // namespace vesko
