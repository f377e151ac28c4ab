// The scenes installed beside the bundle's own: one folder each in the installed-scenes folder,
// named by the scene and holding its packs, made by nimbrel-pack install. Each pack stands for
// "NAME/PATH", as the bundle's packs stand for "ovix/PATH", so every scene is served under its
// own name. The folder is the user's: every entry and pack is read as if hostile.
#pragma once

#include "content/scene_description.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesko::content {

// The name of the scene the bundle carries; no installed scene may take it.
inline constexpr std::string_view kBundledSceneName = "ovix";

// No more installed scenes than this are offered.
inline constexpr std::size_t kMaxInstalledScenes = 64;

struct InstalledScene {
    SceneDescription description;
    std::filesystem::path folder; // the scene's pack folder
};

// The description in the pack of "NAME/scene.json" inside `folder`, or why the scene there
// cannot be used: the pack is missing or does not decode, the description is not valid, or it
// names another scene than `name`.
std::variant<SceneDescription, std::string> readInstalledDescription(
    const std::filesystem::path& folder, const std::string& name);

// The usable scenes in `scenes`, by title and then name. Entries whose names begin with "."
// (installs under way) are passed over; every other entry that cannot be offered (not a folder
// of its own, a name that no scene can have or that is the bundled scene's, a description that
// does not read, more than kMaxInstalledScenes) adds a line saying why to `leftOut`, where given.
// A missing folder holds no scenes.
std::vector<InstalledScene> installedScenes(
    const std::filesystem::path& scenes, std::vector<std::string>* leftOut = nullptr);

} // namespace vesko::content
