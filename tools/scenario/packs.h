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

} // namespace vesko::scenario
