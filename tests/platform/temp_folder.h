// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include "util/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vesko::platform::gtk::testing {

// The shared temporary folder, which must be made for the test to go on.
class TempFolder : public vesko::TempFolder {
public:
    TempFolder()
        : vesko::TempFolder("vesko-gtk-test")
    {
        EXPECT_TRUE(made());
    }
};

inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vesko::platform::gtk::testing
