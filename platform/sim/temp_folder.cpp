/*
 * Creates a uniquely named temporary folder and deletes it again with its owner, leaving the path
 * empty on failure.
 */
#include "platform/sim/temp_folder.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace vesko::platform::sim {

TempFolder::TempFolder(std::string_view prefix)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        return;
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        m_path = name.data();
}

TempFolder::~TempFolder()
{
    if (made()) {
        // With an error code, remove_all reports failure without throwing.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

} // namespace vesko::platform::sim
