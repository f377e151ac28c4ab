// The pack files a scenario describes, written into a content folder before launch: real packs
// made with the project's LZFSE encoder, and the broken ones the scheme handler must refuse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace vesko::scenario {

// Writes the pack for `relativePath` into `contentRoot`: `content` encoded as one LZFSE stream.
bool writePack(const std::filesystem::path& contentRoot, std::string_view relativePath,
    std::span<const std::uint8_t> content);
// Writes bytes that are no LZFSE stream under the pack name of `relativePath`.
bool writeCorruptPack(const std::filesystem::path& contentRoot, std::string_view relativePath);
// Makes a folder under the pack name of `relativePath`.
bool makePackFolder(const std::filesystem::path& contentRoot, std::string_view relativePath);

// Installs a scene as nimbrel-pack would: the folder `scenes`/NAME with the packs of
// NAME/scene.json (`description`, as given) and of a small NAME/index.html. A scene there
// before is replaced.
bool installScene(
    const std::filesystem::path& scenes, const std::string& name, std::span<const std::uint8_t> description);

} // namespace vesko::scenario
