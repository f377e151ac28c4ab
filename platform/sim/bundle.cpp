/*
 * Answers queries about the bundle from the world's settings, read anew at each call, so a change
 * to the world shows in the next answer. Queries are traced together with their result. The disk
 * is touched in the constructor alone, which makes the folder whose path resourcesFolder() later
 * hands out.
 */
#include "platform/sim/bundle.h"

#include <system_error>

namespace vesko::platform::sim {

SimBundle::SimBundle(Trace& trace, const World& world, std::filesystem::path resources)
    : m_trace(trace)
    , m_world(world)
    , m_resources(std::move(resources))
{
    // Making the pack folder makes the resources folder around it too. With an error code the call
    // does not throw, and a folder that is already there is no error.
    std::error_code ignored;
    std::filesystem::create_directories(contentRoot(), ignored);
}

std::optional<Value> SimBundle::infoValue(const std::string& key) const
{
    std::optional<Value> value;
    // A named setting wins over the general table. When it is unset, the same key is still looked
    // up in `info`, so a display name can come from there.
    if (key == "CFBundleDisplayName" && m_world.displayName)
        value = *m_world.displayName;
    else if (key == "CFBundleShortVersionString" && m_world.version)
        value = *m_world.version;
    else if (key == "CFBundleIdentifier" && m_world.bundleIdentifier)
        value = *m_world.bundleIdentifier;
    else if (auto found = m_world.info.find(key); found != m_world.info.end())
        value = found->second;
    m_trace.call("bundle.infoValue", key, "->", value);
    return value;
}

std::optional<std::vector<InfoRecord>> SimBundle::infoRecords(const std::string& key) const
{
    std::optional<std::vector<InfoRecord>> records;
    if (key == kSceneViewsInfoKey)
        records = m_world.sceneViews;
    // A list that is present but empty is traced as "0 records", which keeps it apart from "none".
    if (records)
        m_trace.call("bundle.infoRecords", key, "->", records->size(), "records");
    else
        m_trace.call("bundle.infoRecords", key, "->", "none");
    return records;
}

std::optional<std::string> SimBundle::bundleIdentifier() const
{
    m_trace.call("bundle.bundleIdentifier", "->", m_world.bundleIdentifier);
    return m_world.bundleIdentifier;
}

std::string SimBundle::bundlePath() const
{
    m_trace.call("bundle.bundlePath", "->", m_world.bundlePath);
    return m_world.bundlePath;
}

std::optional<std::filesystem::path> SimBundle::resourcesFolder() const
{
    // The trace tells presence and not the path, so it does not vary with where the folder lies.
    m_trace.call("bundle.resourcesFolder", "->", m_world.resources ? "present" : "none");
    if (!m_world.resources)
        return std::nullopt;
    return m_resources;
}

std::optional<Image> SimBundle::imageNamed(const std::string& name) const
{
    // Any other name is not found, even when the world has an image.
    const bool found = m_world.image && name == kStatusImageName;
    m_trace.call("bundle.imageNamed", name, "->", found ? "found" : "none");
    if (!found)
        return std::nullopt;
    return Image { name, kStatusImageNaturalSize, kStatusImageNaturalSize };
}

} // namespace vesko::platform::sim
