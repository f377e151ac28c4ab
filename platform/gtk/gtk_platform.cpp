/*
 * Builds the Linux port's services in one constructor and hands them out, together with windows,
 * web views, tray items and menus made on request. Construction settles the bundle first, then the
 * folder name taken from it, then the bus connections and the services that use them. Log lines
 * from the services come together in report(), which holds them until setDelegate() supplies a
 * receiver. The first makeWindow() and makeWebView() calls also fill in state that later calls
 * reuse: the GNOME shell watch and what was learnt about OpenGL.
 */
#include "platform/gtk/gtk_platform.h"

#include "platform/bundle_info.h"
#include "platform/gtk/session/current_desktop.h"
#include "platform/gtk/tray/menu.h"
#include "platform/gtk/tray/status_item.h"
#include "platform/gtk/updates/update_controller.h"
#include "platform/gtk/window/gl_renderer.h"
#include "platform/gtk/window/web_view.h"
#include "platform/gtk/window/window.h"
#include "platform/linux/regular_file.h"
#include "platform/value_read.h"
#include "util/path_component.h"
#include "util/scenes_folder.h"

#include <cstdio>

namespace vesko::platform::gtk {

namespace {
    GDBusConnection* connectBus(GBusType type)
    {
        g_autoptr(GError) error = nullptr;
        // GLib returns a reference that the caller owns, which is why the constructor adopts the
        // result instead of adding a reference. On failure the result is null and the error is
        // set, so its message can be read below.
        GDBusConnection* bus = g_bus_get_sync(type, nullptr, &error);
        if (!bus)
            std::fprintf(stderr, "vesko: no %s bus (%s); what it carries is left out\n",
                type == G_BUS_TYPE_SESSION ? "session" : "system", error->message);
        return bus;
    }
} // namespace

std::string folderNameFor(
    const std::optional<std::string>& bundleIdentifier, const std::filesystem::path& executable)
{
    if (bundleIdentifier && isPathComponent(*bundleIdentifier))
        return *bundleIdentifier;
    // Only the last part of the path counts: /opt/Vesko.app/Contents/Linux/vesko gives "vesko".
    std::string name = executable.filename().string();
    return isPathComponent(name) ? name : "vesko";
}

// Members are initialised in the order the header declares them, whatever the order of this list.
// The folder name needs the bundle, the bundle needs the executable path, and displayName() reads
// the bundle while later members are still unmade. The callbacks capture this, and may report
// during construction because the delegate pointer and the held messages are declared before every
// service.
GtkPlatform::GtkPlatform(std::filesystem::path executable, bool launchedAsLoginItem,
    DisplayChoice displayChoice, std::optional<std::string> page)
    : m_executable(std::move(executable))
    , m_bundle(bundlePathOfExecutable(m_executable))
    , m_folderName(folderNameFor(m_bundle.bundleIdentifier(), m_executable))
    , m_sessionBus(GObjectPtr<GDBusConnection>::adopt(connectBus(G_BUS_TYPE_SESSION)))
    , m_systemBus(GObjectPtr<GDBusConnection>::adopt(connectBus(G_BUS_TYPE_SYSTEM)))
    , m_application(launchedAsLoginItem, std::move(page))
    , m_defaults(std::filesystem::path(g_get_user_config_dir()) / m_folderName / "defaults.ini")
    , m_processInfo(m_defaultCenter, "/sys/class/thermal")
    , m_powerSources(m_systemBus.get(), "/sys/class/power_supply")
    , m_screens(m_defaultCenter)
    , m_logind(m_systemBus.get(), m_workspaceCenter)
    , m_screenSaver(m_sessionBus.get(), m_workspaceCenter)
    , m_distributedCenter(m_sessionBus.get(), [this](const std::string& line) { report(line); })
    , m_workspace(
          m_sessionBus.get(), m_bundle.bundlePath(), [this](const std::string& line) { report(line); })
    , m_loginItem(std::filesystem::path(g_get_user_config_dir()) / "autostart" / (m_folderName + ".desktop"),
          m_executable, displayName())
    , m_displayChoice(displayChoice)
{
    // A missing Info.plist is told apart by its problem text and gets a hint on how to start the
    // program; any other problem is named as it is. These lines go to stderr at once, while
    // startupNotes() words the second case again for its caller.
    if (m_bundle.infoProblem() == describe(os::FileProblem::missing))
        std::fprintf(stderr,
            "vesko: %s has no Contents/Info.plist; run the executable from Vesko.app/Contents/Linux/\n",
            m_bundle.bundlePath().c_str());
    else if (!m_bundle.hasInfoDictionary())
        std::fprintf(stderr, "vesko: %s/Contents/Info.plist is %s; every information value is absent\n",
            m_bundle.bundlePath().c_str(), m_bundle.infoProblem().c_str());
    // Without a bundle identifier there is no name to register under, so m_copy stays empty and no
    // reopen handler is set.
    if (std::optional<std::string> identifier = m_bundle.bundleIdentifier()) {
        m_copy.emplace(m_sessionBus.get(), *identifier, m_bundle.bundlePath(),
            [this](const std::string& line) { report(line); });
        m_copy->setReopen([this] { return m_application.reopen(); });
    }
    m_defaults.setReport([this](const std::string& line) { report(line); });
    m_runLoop.setReport([this](const std::string& line) { report(line); });
    // GDK gives null when no display is open; then there is nothing to watch and the optional
    // stays empty.
    if (GdkDisplay* display = gdk_display_get_default())
        m_displayLoss.emplace(display, [this] { report("the display went away; quitting"); });
    g_mkdir_with_parents(g_get_user_state_dir(), 0700);
    g_set_application_name(displayName().c_str());
}

GtkPlatform::~GtkPlatform() = default;

std::string GtkPlatform::displayName() const
{
    return platform::displayName(m_bundle);
}

std::filesystem::path GtkPlatform::homeDirectory() const
{
    return g_get_home_dir();
}

std::filesystem::path GtkPlatform::logsDirectory() const
{
    return g_get_user_state_dir();
}

std::vector<std::string> GtkPlatform::startupNotes() const
{
    // Notes are built afresh at each call from what the members hold, and the result is empty when
    // nothing is amiss. A missing Info.plist is passed over here.
    std::vector<std::string> notes;
    if (!m_bundle.hasInfoDictionary() && m_bundle.infoProblem() != describe(os::FileProblem::missing))
        notes.push_back(
            "the bundle's Info.plist is " + m_bundle.infoProblem() + "; every information value is absent");
    std::optional<std::string> identifier = m_bundle.bundleIdentifier();
    // The two differ only when folderNameFor() refused the identifier and fell back to the
    // executable's name or "vesko".
    if (identifier && *identifier != m_folderName)
        notes.push_back("the bundle identifier \"" + *identifier
            + "\" cannot name a folder; the application's folders are named " + m_folderName);
    if (const std::optional<std::string>& note = m_defaults.loadNote())
        notes.push_back(*note);
    return notes;
}

LocalTime GtkPlatform::now() const
{
    g_autoptr(GDateTime) time = g_date_time_new_now_local();
    // GLib gives the offset in microseconds, and the division turns it into seconds: two hours
    // east of UTC is 7,200,000,000 / 1,000,000 = 7200.
    return { g_date_time_to_unix(time),
        static_cast<std::int32_t>(g_date_time_get_utc_offset(time) / G_TIME_SPAN_SECOND) };
}

void GtkPlatform::setDelegate(PlatformDelegate* delegate)
{
    m_delegate = delegate;
    if (!m_delegate)
        return;
    // The held messages are moved out before delivery. The delegate is already set, so a report
    // made while one is being delivered goes straight to it and does not change the list being
    // walked. The clear() is there because a moved-from vector has no guaranteed content.
    std::vector<std::string> held = std::move(m_heldReports);
    m_heldReports.clear();
    for (const std::string& message : held)
        m_delegate->platformDidReport(message);
}

void GtkPlatform::report(const std::string& message)
{
    // After setDelegate(nullptr) messages are held again, and the next delegate receives them in
    // the order they came.
    if (m_delegate)
        m_delegate->platformDidReport(message);
    else
        m_heldReports.push_back(message);
}

std::shared_ptr<UpdateController> GtkPlatform::makeUpdateController()
{
    return std::make_shared<GtkUpdateController>(m_defaults);
}

std::shared_ptr<Window> GtkPlatform::makeWindow(const WindowDescription& description)
{
    auto log = [this](const std::string& line) { report(line); };
    auto window = std::make_shared<GtkWallpaperWindow>(description, log);
    if (std::string line = window->surfaceDescription(); !line.empty())
        log(line);
    // A line about the display choice takes precedence: the layer shell message is logged only
    // when that line is empty and the window cannot lie below others.
    if (std::string line = displayChoiceLogLine(m_displayChoice); !line.empty())
        log(line);
    else if (!window->canLieBelowWindows())
        log("this Wayland compositor offers no layer shell; the wallpaper is an ordinary window and cannot "
            "lie below the desktop");
    // On GNOME the shell alone knows its Wayland windows; its extension tells.
    if (m_displayChoice == DisplayChoice::x11ForWayland && currentDesktopIncludes("GNOME")) {
        // One watch serves all windows: the first that needs it creates it, and later ones get the
        // same object.
        if (!m_shellCover)
            m_shellCover = std::make_unique<ShellCoverWatch>(m_sessionBus.get(), log);
        // The window receives a plain pointer; the platform keeps ownership of the watch.
        window->setShellCover(m_shellCover.get());
    }
    return window;
}

std::optional<std::filesystem::path> GtkPlatform::installedScenesFolder() const
{
    return vesko::installedScenesFolder(g_getenv("XDG_DATA_HOME"), g_getenv("HOME"));
}

std::shared_ptr<WebView> GtkPlatform::makeWebView(Rect, WebViewConfiguration configuration)
{
    // OpenGL is examined for the first web view only, and the optional then holds the answer for
    // the platform's lifetime. No renderer name counts as no acceleration, just as a software
    // renderer does, but is remembered as "not available", a text the WebGL messages below test
    // for.
    if (!m_hardwareAcceleration) {
        std::optional<std::string> renderer = glRendererName();
        m_hardwareAcceleration = renderer && !isSoftwareRenderer(*renderer);
        m_glRenderer = renderer.value_or("not available");
        if (!*m_hardwareAcceleration)
            report("web content is drawn without hardware acceleration: OpenGL is " + m_glRenderer);
    }
    // Said once, for the first view that may draw WebGL at all.
    if (!m_toldWebGL && (*m_hardwareAcceleration || configuration.webGLInSoftware)) {
        // The flag is set only inside this branch. If the first view has neither acceleration nor
        // webGLInSoftware, nothing is said, and a later view that allows software WebGL still
        // brings the message.
        m_toldWebGL = true;
        if (*m_hardwareAcceleration)
            report("WebGL is drawn by the GPU: " + m_glRenderer);
        else if (m_glRenderer != "not available") {
            // main() sets this variable to 2 before GTK starts unless the user has set it, so the
            // usual text reads "on 2 threads". When it is unset, the thread count is left out.
            const char* threads = g_getenv("LP_NUM_THREADS");
            report("WebGL is drawn in software by " + m_glRenderer
                + (threads ? " on " + std::string(threads) + " threads" : std::string())
                + ": a screen of it costs a core a thread; the bundled scene draws on its 2D canvas");
        } else
            report("WebGL may not be drawn at all: OpenGL is not available");
    }
    WebViewEnvironment environment;
    // The callback holds a plain pointer to this platform, so it must not be called once the
    // platform is gone.
    environment.report = [this](const std::string& line) { report(line); };
    environment.dataFolder = std::filesystem::path(g_get_user_data_dir()) / m_folderName / "WebKit";
    environment.cacheFolder = std::filesystem::path(g_get_user_cache_dir()) / m_folderName / "WebKit";
    environment.hardwareAcceleration = *m_hardwareAcceleration;
    return std::make_shared<GtkWebView>(std::move(configuration), environment);
}

std::shared_ptr<StatusItem> GtkPlatform::makeStatusItem()
{
    return std::make_shared<GtkStatusItem>(m_bundle, m_folderName);
}

std::shared_ptr<Menu> GtkPlatform::makeMenu()
{
    return std::make_shared<GtkWallpaperMenu>();
}

} // namespace vesko::platform::gtk
