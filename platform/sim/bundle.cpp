#include "platform/sim/bundle.h"

#include "codec/lzfse.h"
#include "content/pack_store.h"

#include <fstream>
#include <system_error>

namespace vesko::platform::sim {

namespace {

    std::string describe(const std::optional<Value>& value)
    {
        return value ? formatValue(*value) : "none";
    }

    // Its first four bytes are no block magic of the format, so no decoder takes it for a stream.
    constexpr std::string_view kNotAStream = "this is not an LZFSE stream";

} // namespace

bool writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

SimBundle::SimBundle(Trace& trace, const World& world, std::filesystem::path resources)
    : m_trace(trace)
    , m_world(world)
    , m_resources(std::move(resources))
{
    std::error_code ignored;
    std::filesystem::create_directories(contentRoot(), ignored);
}

std::optional<Value> SimBundle::infoValue(const std::string& key) const
{
    std::optional<Value> value;
    if (key == "CFBundleDisplayName" && m_world.displayName)
        value = *m_world.displayName;
    else if (key == "CFBundleShortVersionString" && m_world.version)
        value = *m_world.version;
    else if (key == "CFBundleIdentifier" && m_world.bundleIdentifier)
        value = *m_world.bundleIdentifier;
    else if (auto found = m_world.info.find(key); found != m_world.info.end())
        value = found->second;
    m_trace.call("bundle.infoValue " + key + " -> " + describe(value));
    return value;
}

std::optional<std::vector<InfoRecord>> SimBundle::infoRecords(const std::string& key) const
{
    std::optional<std::vector<InfoRecord>> records;
    if (key == kSceneViewsInfoKey)
        records = m_world.sceneViews;
    m_trace.call("bundle.infoRecords " + key + " -> "
        + (records ? std::to_string(records->size()) + " records" : std::string("none")));
    return records;
}

std::optional<std::string> SimBundle::bundleIdentifier() const
{
    m_trace.call("bundle.bundleIdentifier -> " + m_world.bundleIdentifier.value_or("none"));
    return m_world.bundleIdentifier;
}

std::string SimBundle::bundlePath() const
{
    m_trace.call("bundle.bundlePath -> " + m_world.bundlePath);
    return m_world.bundlePath;
}

std::optional<std::filesystem::path> SimBundle::resourcesFolder() const
{
    m_trace.call(std::string("bundle.resourcesFolder -> ") + (m_world.resources ? "present" : "none"));
    if (!m_world.resources)
        return std::nullopt;
    return m_resources;
}

std::optional<Image> SimBundle::imageNamed(const std::string& name) const
{
    const bool found = m_world.image && name == kStatusImageName;
    m_trace.call("bundle.imageNamed " + name + (found ? " -> found" : " -> none"));
    if (!found)
        return std::nullopt;
    return Image { name, kStatusImageNaturalSize, kStatusImageNaturalSize };
}

bool SimBundle::writePack(std::string_view relativePath, std::span<const std::uint8_t> content)
{
    std::vector<std::uint8_t> stream = codec::lzfseEncode(content);
    return writeWholeFile(contentRoot() / content::PackStore::packName(relativePath), stream);
}

bool SimBundle::writeCorruptPack(std::string_view relativePath)
{
    std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(kNotAStream.data()), kNotAStream.size());
    return writeWholeFile(contentRoot() / content::PackStore::packName(relativePath), bytes);
}

bool SimBundle::makePackFolder(std::string_view relativePath)
{
    std::error_code error;
    std::filesystem::create_directories(contentRoot() / content::PackStore::packName(relativePath), error);
    return !error;
}

} // namespace vesko::platform::sim
