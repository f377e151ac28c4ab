// Any bytes as the defaults file: reading gives values or sets the file aside, and after one
// write the file on disk always loads again and holds exactly the values in memory.

#include "platform/gtk/storage/defaults.h"

#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace vesko::platform;

namespace {

const fs::path& folder()
{
    static const fs::path made = [] {
        g_autofree char* path = g_dir_make_tmp("vesko-defaults-fuzz-XXXXXX", nullptr);
        if (!path)
            std::abort();
        return fs::path(path);
    }();
    return made;
}

bool same(const Value& a, const Value& b)
{
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    if (x && y && std::isnan(*x) && std::isnan(*y))
        return true;
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const auto& entry : fs::directory_iterator(folder()))
        fs::remove_all(entry.path());
    const fs::path file = folder() / "defaults.ini";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    gtk::GtkDefaults defaults(file);
    // A file that was not used is no longer where the next save goes.
    if (defaults.loadNote() && fs::exists(fs::symlink_status(file)))
        std::abort();
    defaults.setBool("wallpaperPaused", true);
    defaults.setString("wallpaperView", "shot");
    if (!defaults.lastSaveSucceeded())
        std::abort();

    gtk::GtkDefaults reread(file);
    if (reread.loadNote())
        std::abort();
    if (reread.values().size() != defaults.values().size())
        std::abort();
    for (const auto& [key, value] : defaults.values()) {
        auto found = reread.values().find(key);
        if (found == reread.values().end() || !same(found->second, value))
            std::abort();
    }
    return 0;
}
