// vesko: the live wallpaper on a Linux desktop.

#include "app/wallpaper_app.h"
#include "platform/bundle_info.h"
#include "platform/gtk/copies/distributed_notifications.h"
#include "platform/gtk/copies/running_copies.h"
#include "platform/gtk/display_backend.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/storage/bundle.h"
#include "platform/gtk/storage/login_item.h"
#include "platform/gtk/wayland/window_list_entry.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kUsage
    = "usage: vesko [--help | --version | --quit | --page URL]\n"
      "\n"
      "Without an option, shows the scene as the desktop wallpaper on this display and\n"
      "closes any copy that runs already; its controls are in the tray.\n"
      "\n"
      "  --help      show this text\n"
      "  --version   show the name and version of this copy\n"
      "  --quit      ask the running copy to quit\n"
      "  --page URL  show the web page at URL (http or https) as the wallpaper this time\n";

// GTK's own options, which gtk_init takes out of the command line; those without "=" take the
// next argument as their value.
bool isToolkitOption(const char* argument, bool* takesValue)
{
    const char* options[] = { "--display", "--screen", "--class", "--name", "--gtk-module", "--gdk-debug",
        "--gdk-no-debug", "--gtk-debug", "--gtk-no-debug" };
    for (const char* option : options) {
        const std::size_t length = std::strlen(option);
        if (std::strncmp(argument, option, length) == 0
            && (argument[length] == '\0' || argument[length] == '=')) {
            *takesValue = argument[length] == '\0';
            return true;
        }
    }
    *takesValue = false;
    return std::strcmp(argument, "--g-fatal-warnings") == 0 || std::strcmp(argument, "--sync") == 0;
}

std::filesystem::path ownExecutable(const char* argv0)
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        executable = std::filesystem::absolute(argv0, error);
    return executable;
}

// Asks the running copy to quit, as a newer copy would, but without taking its place, and waits
// until it has: the copy checks who asked while the asking connection is still there.
int askRunningCopyToQuit(const vesko::platform::gtk::GtkBundle& bundle)
{
    constexpr gint64 kWaitMicroseconds = 10 * G_USEC_PER_SEC;
    std::optional<std::string> identifier = bundle.bundleIdentifier();
    if (!identifier) {
        std::fprintf(
            stderr, "vesko: this copy's bundle names no identifier, so no running copy can be told\n");
        return 1;
    }
    g_autoptr(GError) error = nullptr;
    vesko::platform::gtk::GObjectPtr<GDBusConnection> connection
        = vesko::platform::gtk::GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    GDBusConnection* bus = connection.get();
    if (!bus) {
        std::fprintf(stderr, "vesko: no session bus to reach the running copy on (%s)\n",
            error ? error->message : "unknown error");
        return 1;
    }
    // Only real copies count: a process that merely owns a copy's bus name is none.
    const vesko::platform::gtk::GtkRunningCopies copies(bus, bundle.bundlePath(), [](const std::string&) {});
    if (copies.provenCopies(*identifier).empty()) {
        std::fprintf(stderr, "vesko: no copy is running\n");
        return 0;
    }
    bool sent = true;
    {
        vesko::platform::gtk::GtkDistributedNotificationCenter notifications(
            bus, [&sent](const std::string& line) {
                sent = false;
                std::fprintf(stderr, "vesko: %s\n", line.c_str());
            });
        notifications.post(vesko::WallpaperApp::quitNote(), *identifier,
            vesko::platform::UserInfo { std::map<std::string, vesko::platform::Value> {
                { "pid", std::int64_t { getpid() } }, { "quit", true } } });
    }
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    bool gone = false;
    // Each look asks the bus, which may take a while of its own: the wait is bounded by the clock.
    const gint64 deadline = g_get_monotonic_time() + kWaitMicroseconds;
    while (sent && !gone && g_get_monotonic_time() < deadline) {
        g_usleep(100 * 1000);
        gone = copies.provenCopies(*identifier).empty();
    }
    if (sent && !gone)
        std::fprintf(stderr, "vesko: the running copy did not quit within 10 s\n");
    return sent && gone ? 0 : 1;
}

// Asks a running copy of this very program to show that it is on; whether one did.
bool reopenRunningCopy(const vesko::platform::gtk::GtkBundle& bundle)
{
    std::optional<std::string> identifier = bundle.bundleIdentifier();
    if (!identifier)
        return false;
    vesko::platform::gtk::GObjectPtr<GDBusConnection> bus
        = vesko::platform::gtk::GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus)
        return false;
    const vesko::platform::gtk::GtkRunningCopies copies(
        bus.get(), bundle.bundlePath(), [](const std::string&) {});
    std::optional<std::int32_t> running = copies.reopenSameProgram(*identifier);
    if (running)
        std::fprintf(stderr, "vesko: already on (process %d); it shows where its controls are\n", *running);
    return running.has_value();
}

// On KDE on Wayland, a desktop entry that lets KWin show this copy its windows, for as long
// as the copy runs; none where the installed entry does, or elsewhere.
std::unique_ptr<vesko::platform::gtk::WindowListEntry> provideWindowListEntry(
    const std::filesystem::path& executable, const vesko::platform::gtk::GtkBundle& bundle)
{
    using namespace vesko::platform::gtk;
    if (!kdeOnWayland())
        return nullptr;
    std::optional<std::string> identifier = bundle.bundleIdentifier();
    if (!identifier)
        return nullptr;
    std::unique_ptr<WindowListEntry> entry = WindowListEntry::provide(
        executable, *identifier, vesko::platform::displayName(bundle), applicationFolders());
    // KWin reads a new entry at the first look at its folders that begins after the entry was
    // written, and looks at most every 1.5 s.
    if (entry && entry->isNew())
        g_usleep(1600 * 1000);
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    // The options come first: none of them needs a display.
    enum class Mode { run, help, version, quit } mode = Mode::run;
    bool atLogin = false;
    std::optional<std::string> page;
    for (int i = 1; i < argc; ++i) {
        bool takesValue = false;
        if (argv[i] == vesko::platform::gtk::kLoginItemArgument)
            atLogin = true;
        else if (std::strncmp(argv[i], "--page=", 7) == 0)
            page = argv[i] + 7;
        else if (std::strcmp(argv[i], "--page") == 0) {
            if (i + 1 == argc) {
                std::fprintf(stderr, "vesko: --page needs a web address\n%s", kUsage);
                return 2;
            }
            page = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            mode = Mode::help;
        else if (std::strcmp(argv[i], "--version") == 0)
            mode = mode == Mode::help ? mode : Mode::version;
        else if (std::strcmp(argv[i], "--quit") == 0)
            mode = mode == Mode::run ? Mode::quit : mode;
        else if (isToolkitOption(argv[i], &takesValue))
            i += takesValue ? 1 : 0;
        else {
            std::fprintf(stderr, "vesko: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (mode == Mode::help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::filesystem::path executable = ownExecutable(argv[0]);
    const vesko::platform::gtk::GtkBundle bundle(vesko::platform::gtk::bundlePathOfExecutable(executable));
    // This program opened again while it runs (from the desktop's menu, say) does not start a
    // second wallpaper: the running copy shows that it is on. A page, a start at login, or
    // another copy of the application (an update, a build elsewhere) takes over as ever.
    if (mode == Mode::run && !atLogin && !page && reopenRunningCopy(bundle))
        return 0;
    if (mode != Mode::run) {
        if (mode == Mode::quit)
            return askRunningCopyToQuit(bundle);
        std::printf("%s %s\n", vesko::platform::displayName(bundle).c_str(),
            vesko::platform::shortVersion(bundle).value_or("(no version)").c_str());
        return 0;
    }

    // Mesa's software rasterizer draws with a thread for every core: a screen of WebGL at 60
    // frames a second then keeps five cores and more busy, for a wallpaper. With two it draws
    // some 30 frames a second on about two cores. A value of the user's stands.
    g_setenv("LP_NUM_THREADS", "2", FALSE);
    // WebKit's monitor of the machine's memory wakes this process every few seconds, even while
    // the wallpaper is held still, and reads the kernel's memory figures a byte per call, to
    // tell web processes to shed caches when memory runs short. The one web process here has a
    // limit of its own (the web view's memory check), and a page held still is stopped.
    g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
    std::unique_ptr<vesko::platform::gtk::WindowListEntry> windowList
        = provideWindowListEntry(executable, bundle);
    vesko::platform::gtk::DisplayChoice displayChoice = vesko::platform::gtk::chooseDisplayBackend();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "vesko: cannot open the display\n");
        return 1;
    }
    vesko::platform::gtk::GtkPlatform platform(executable, atLogin, displayChoice, std::move(page));
    return vesko::runWallpaperApp(platform);
}
