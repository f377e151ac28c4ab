// A folder made with mkdtemp under the system's temporary folder and removed, with everything in
// it, when its owner goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace vesko::platform::sim {

class TempFolder {
public:
    // `prefix` begins the folder's name. When the folder cannot be made, path() is empty.
    explicit TempFolder(std::string_view prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    bool made() const { return !m_path.empty(); }

private:
    std::filesystem::path m_path;
};

} // namespace vesko::platform::sim
