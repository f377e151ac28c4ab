// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace vesko::platform::gtk::testing {

class TempFolder {
public:
    TempFolder()
    {
        g_autofree char* made = g_dir_make_tmp("vesko-gtk-test-XXXXXX", nullptr);
        EXPECT_NE(made, nullptr);
        if (made)
            m_path = made;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Writes `content` to the file `relative` below the folder, making its folders.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const
    {
        std::filesystem::path file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path m_path;
};

inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vesko::platform::gtk::testing
