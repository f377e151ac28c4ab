// Any bytes as an update archive are unpacked or refused, never a crash; an archive that is
// taken holds no link that leads outside the folder it was unpacked into, and nothing is
// written outside that folder.

#include "platform/linux/update_files.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

using vesko::platform::UnpackResult;
namespace os = vesko::platform::os;

namespace {

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const std::string text = path.string();
    const std::string root = folder.string() + "/";
    return text == folder.string() || text.compare(0, root.size(), root) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    char made[] = "/tmp/vesko-archive-fuzz-XXXXXX";
    if (!mkdtemp(made))
        return 0;
    const std::filesystem::path base(made);
    const std::filesystem::path folder = base / "out";
    std::filesystem::create_directory(folder);
    UnpackResult result = os::unpackBundleArchiveBytes(
        std::string_view(reinterpret_cast<const char*>(data), size), folder, 1 << 20);
    std::error_code error;
    // Nothing but the folder may appear beside it.
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        if (entry.path() != folder)
            std::abort();
    }
    if (result.ok) {
        const std::filesystem::path real = std::filesystem::canonical(folder);
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_symlink(error))
                continue;
            const std::filesystem::path resolved = std::filesystem::weakly_canonical(it->path(), error);
            if (!error && !inside(resolved, real))
                std::abort();
        }
    }
    std::filesystem::remove_all(base, error);
    return 0;
}
