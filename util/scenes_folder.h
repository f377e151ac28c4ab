// Where installed scenes live, for the tool that installs them and the wallpaper that shows them.
#pragma once

#include <filesystem>
#include <optional>

namespace vesko {

// DATA/Vesko/scenes, where DATA is `dataHome` (XDG_DATA_HOME) when it is an absolute path, else
// HOME/.local/share; none when neither is absolute. (The XDG base directories: a relative
// XDG_DATA_HOME counts as unset.)
inline std::optional<std::filesystem::path> installedScenesFolder(const char* dataHome, const char* home)
{
    if (dataHome && *dataHome == '/')
        return std::filesystem::path(dataHome) / "Vesko" / "scenes";
    if (home && *home == '/')
        return std::filesystem::path(home) / ".local" / "share" / "Vesko" / "scenes";
    return std::nullopt;
}

} // namespace vesko
