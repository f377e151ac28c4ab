// vesko: the live wallpaper on a Linux desktop.

#include "app/wallpaper_app.h"
#include "platform/gtk/display_backend.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/login_item.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    vesko::platform::gtk::DisplayChoice displayChoice = vesko::platform::gtk::chooseDisplayBackend();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "vesko: cannot open the display\n");
        return 1;
    }
    bool atLogin = false;
    for (int i = 1; i < argc; ++i)
        atLogin = atLogin || argv[i] == vesko::platform::gtk::kLoginItemArgument;

    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        executable = std::filesystem::absolute(argv[0], error);

    vesko::platform::gtk::GtkPlatform platform(executable, atLogin, displayChoice);
    return vesko::runWallpaperApp(platform);
}
