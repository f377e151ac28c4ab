/*
 * Writes pack files for a scenario, with failures reported as a false return and not as an
 * exception from the file steps. Each pack's place is the given root joined with the name
 * PackStore::packName makes from the relative path, so the writers and the store agree on names.
 * installScene builds on writePack, with the scene's own folder as the root.
 */
#include "tools/scenario/packs.h"

#include "codec/lzfse.h"
#include "content/pack_store.h"

#include <fstream>
#include <system_error>
#include <vector>

namespace vesko::scenario {

namespace {

    // Its first four bytes are no block magic of the format, so no decoder takes it for a stream.
    constexpr std::string_view kNotAStream = "this is not an LZFSE stream";

    // Writes `bytes` as the whole content of `path`; answers whether all of it was written.
    bool writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
    {
        // Creates no folders: the parent of `path` must exist already, or the open fails.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so a late write error shows in the state tested
        // next.
        out.close();
        return static_cast<bool>(out);
    }

} // namespace

bool writePack(const std::filesystem::path& contentRoot, std::string_view relativePath,
    std::span<const std::uint8_t> content)
{
    std::vector<std::uint8_t> stream = codec::lzfseEncode(content);
    return writeWholeFile(contentRoot / content::PackStore::packName(relativePath), stream);
}

bool writeCorruptPack(const std::filesystem::path& contentRoot, std::string_view relativePath)
{
    std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(kNotAStream.data()), kNotAStream.size());
    return writeWholeFile(contentRoot / content::PackStore::packName(relativePath), bytes);
}

bool makePackFolder(const std::filesystem::path& contentRoot, std::string_view relativePath)
{
    std::error_code error;
    std::filesystem::create_directories(contentRoot / content::PackStore::packName(relativePath), error);
    // An existing folder is no error here; the call's own return value would be false for it.
    return !error;
}

bool installScene(
    const std::filesystem::path& scenes, const std::string& name, std::span<const std::uint8_t> description)
{
    constexpr std::string_view kPage = "<!doctype html><title>scene</title>";
    const std::filesystem::path folder = scenes / name;
    std::error_code error;
    // The old tree goes first, so no pack of an earlier scene stays beside the new two.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    return !error && writePack(folder, name + "/scene.json", description)
        && writePack(folder, name + "/index.html",
            { reinterpret_cast<const std::uint8_t*>(kPage.data()), kPage.size() });
}

} // namespace vesko::scenario
