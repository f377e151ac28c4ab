/*
 * Lists the scenes a user has installed, in two passes. The first looks only at entry names and
 * types and opens no pack; the second reads one description per surviving name, after the names
 * have been sorted and cut to the limit. An unusable entry is skipped and does not stop the rest.
 */
#include "content/installed_scenes.h"

#include "content/pack_store.h"

#include <algorithm>
#include <system_error>
#include <tuple>

namespace vesko::content {

std::variant<SceneDescription, std::string> readInstalledDescription(
    const std::filesystem::path& folder, const std::string& name)
{
    // Read at each opening of the menu: no more than a description can be.
    std::optional<std::vector<std::uint8_t>> json = readPackFile(
        folder / PackStore::packName(name + "/scene.json"), nullptr, nullptr, kMaxSceneDescriptionBytes);
    if (!json)
        return std::string("its scene.json pack is missing or does not decode");
    auto parsed
        = parseSceneDescription(std::string_view(reinterpret_cast<const char*>(json->data()), json->size()));
    if (const auto* why = std::get_if<std::string>(&parsed))
        return "its scene.json: " + *why;
    // The pack's file name is a digest that covers the scene name, so a folder renamed from "hill"
    // to "lake" already fails above: it holds no pack for "lake/scene.json". This check catches a
    // pack with the right file name that describes another scene.
    if (const auto& description = std::get<SceneDescription>(parsed); description.name != name)
        return "its scene.json names the scene \"" + description.name + "\"";
    return parsed;
}

std::vector<InstalledScene> installedScenes(
    const std::filesystem::path& scenes, std::vector<std::string>* leftOut)
{
    std::vector<InstalledScene> found;
    auto leave = [leftOut](const std::string& name, const std::string& why) {
        if (leftOut)
            leftOut->push_back("scene " + name + " left out: " + why);
    };
    std::error_code error;
    std::filesystem::directory_iterator entries(scenes, error);
    // Any failure to open the folder ends here, not just a missing one, and adds no line to
    // `leftOut`.
    if (error)
        return found;
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("."))
            continue;
        if (!isSceneName(name)) {
            // Shown as a name only when it can stand on one log line.
            const bool printable = name.size() <= 64
                && std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; });
            leave(printable ? "\"" + name + "\"" : std::string("(a folder entry)"),
                "it is not 1 to 64 of a-z, 0-9 and \"-\"");
            continue;
        }
        if (name == kBundledSceneName) {
            leave(name, "the bundled scene has that name");
            continue;
        }
        // A folder of its own, not a link to one.
        if (entry.symlink_status(error).type() != std::filesystem::file_type::directory) {
            // symlink_status does not follow links, so a link to a folder has the type symlink and
            // lands here beside plain files.
            leave(name, "it is not a folder");
            continue;
        }
        names.push_back(std::move(name));
    }
    // Each one costs a read, so the count is bounded before any is read.
    std::sort(names.begin(), names.end());
    // Directory order is unspecified; sorting first makes the cut repeatable. With 70 names the
    // first 64 stay and the line reports 6 more.
    if (names.size() > kMaxInstalledScenes) {
        if (leftOut)
            leftOut->push_back("scenes after the first " + std::to_string(kMaxInstalledScenes)
                + " by name left out (" + std::to_string(names.size() - kMaxInstalledScenes) + " more)");
        names.resize(kMaxInstalledScenes);
    }
    for (const std::string& name : names) {
        auto described = readInstalledDescription(scenes / name, name);
        if (const auto* why = std::get_if<std::string>(&described)) {
            leave(name, *why);
            continue;
        }
        found.push_back({ std::get<SceneDescription>(std::move(described)), scenes / name });
    }
    // Titles may repeat, but each name equals its folder's, which is unique, so the order is
    // total.
    std::sort(found.begin(), found.end(), [](const InstalledScene& a, const InstalledScene& b) {
        return std::tie(a.description.title, a.description.name)
            < std::tie(b.description.title, b.description.name);
    });
    return found;
}

} // namespace vesko::content
