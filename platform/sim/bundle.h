// The application's bundle. Its information and identity come from the world; its resources
// folder is a real folder, so the scheme handler reads real pack files from it.
#pragma once

#include "platform/platform.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesko::platform::sim {

class SimBundle final : public Bundle {
public:
    // `resources` is the real resources folder; it exists, with an empty "nimbrels" folder.
    SimBundle(Trace& trace, const World& world, std::filesystem::path resources);

    std::optional<Value> infoValue(const std::string& key) const override;
    std::optional<std::vector<InfoRecord>> infoRecords(const std::string& key) const override;
    std::optional<std::string> bundleIdentifier() const override;
    std::string bundlePath() const override;
    std::optional<std::filesystem::path> resourcesFolder() const override;
    std::optional<Image> imageNamed(const std::string& name) const override;

    // The pack folder inside the resources, whether or not the bundle reports them.
    std::filesystem::path contentRoot() const { return m_resources / "nimbrels"; }

    // Writes the pack for `relativePath`: `content` encoded as one LZFSE stream.
    bool writePack(std::string_view relativePath, std::span<const std::uint8_t> content);
    // Writes bytes that are no LZFSE stream under the pack name of `relativePath`.
    bool writeCorruptPack(std::string_view relativePath);
    // Makes a folder under the pack name of `relativePath`.
    bool makePackFolder(std::string_view relativePath);

private:
    Trace& m_trace;
    const World& m_world;
    std::filesystem::path m_resources;
};

// Writes `bytes` as the whole content of `path`; answers whether all of it was written.
bool writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace vesko::platform::sim
