// A folder made with mkdtemp under the system's temporary folder and removed, with everything in
// it, when its owner goes: the scratch space of the simulated port, the tools' tests and the unit
// tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vesko {

class TempFolder {
public:
    // `prefix` begins the folder's name. When the folder cannot be made, path() is empty.
    explicit TempFolder(std::string_view prefix = "vesko")
    {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            return;
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            m_path = name.data();
    }
    ~TempFolder()
    {
        if (made()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    bool made() const { return !m_path.empty(); }

    // Writes `content` to the file `relative` below the folder, making its folders; the file's
    // path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const
    {
        std::filesystem::path file = m_path / relative;
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        std::ofstream(file, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

private:
    std::filesystem::path m_path;
};

} // namespace vesko
