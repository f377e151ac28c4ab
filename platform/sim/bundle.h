// The application's bundle. Its information and identity come from the world; its resources
// folder is a real folder, so the scheme handler reads real pack files from it.
#pragma once

#include "platform/platform.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

#include <filesystem>
#include <optional>
#include <string>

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

private:
    Trace& m_trace;
    const World& m_world;
    std::filesystem::path m_resources;
};

} // namespace vesko::platform::sim
