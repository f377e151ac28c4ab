/*
 * Gives the running executable a desktop entry of its own where no installed one lets it see
 * KWin's window list. provide resolves the executable's path, looks for an installed entry that
 * already allows it, and otherwise adopts or writes a file in the first folder. The returned
 * object stands for that file, which is deleted with it, so it must be kept as long as the window
 * list is wanted. The session test and the folder list are separate functions that provide does
 * not call; its caller passes the folders in.
 */
#include "platform/gtk/wayland/window_list_entry.h"

#include "platform/gtk/session/current_desktop.h"
#include "platform/gtk/storage/login_item.h"
#include "platform/linux/regular_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <system_error>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
    constexpr const char* kInterfacesKey = "X-KDE-Wayland-Interfaces";
    // A desktop entry is a few lines; one larger is no entry of ours or of the package's.
    constexpr std::size_t kMostEntryBytes = 64 * 1024;

    // A variable that is set but empty counts as not set.
    bool nonEmpty(const char* variable)
    {
        const char* value = g_getenv(variable);
        return value && *value;
    }

    // Follows symbolic links and fails for a path that does not exist; an empty path stands for
    // failure. Since provide refuses an empty executable path, a failed lookup can never compare
    // equal to it.
    std::filesystem::path resolvedPath(const std::filesystem::path& path)
    {
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::canonical(path, error);
        return error ? std::filesystem::path() : resolved;
    }

    // Whether the entry in `file` allows `executable` the window list, as KWin judges it: the
    // program of its Exec line, resolved, is the executable, and its interfaces name the list.
    bool allows(const std::filesystem::path& file, const std::filesystem::path& executable)
    {
        std::variant<std::string, os::FileProblem> text = os::readRegularFile(file, kMostEntryBytes);
        const std::string* data = std::get_if<std::string>(&text);
        g_autoptr(GKeyFile) entry = g_key_file_new();
        // An unreadable or overlarge file and one that does not parse are treated alike: they
        // allow nothing, and the search goes on in the next folder.
        if (!data || !g_key_file_load_from_data(entry, data->data(), data->size(), G_KEY_FILE_NONE, nullptr))
            return false;
        gsize count = 0;
        // The value is split at semicolons, so an entry that names several interfaces passes if
        // one of them is exactly the window list.
        g_auto(GStrv) interfaces = g_key_file_get_string_list(entry, kGroup, kInterfacesKey, &count, nullptr);
        if (!interfaces || !g_strv_contains(interfaces, kWindowListInterface))
            return false;
        g_autofree char* exec = g_key_file_get_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        std::optional<std::string> program = execProgram(exec);
        if (!program)
            return false;
        std::filesystem::path path = *program;
        // A bare program name is looked up in this process's PATH, since only a full path can be
        // resolved and compared.
        if (!path.is_absolute()) {
            g_autofree char* found = g_find_program_in_path(program->c_str());
            if (!found)
                return false;
            path = found;
        }
        // Both sides are resolved, so a link matches its target: an Exec of /usr/bin/app that
        // links to /opt/app/app allows the executable /opt/app/app.
        return resolvedPath(path) == executable;
    }

    // Gives an empty string when the file cannot be read. An entry's text is never empty, so
    // provide takes that as different and writes the file.
    std::string contentsOf(const std::filesystem::path& file)
    {
        std::variant<std::string, os::FileProblem> text = os::readRegularFile(file, kMostEntryBytes);
        const std::string* data = std::get_if<std::string>(&text);
        return data ? *data : std::string();
    }
} // namespace

// The same name and path must give the same text each time, because provide compares it with the
// file on disk to decide whether to write.
std::string windowListEntryText(const std::string& displayName, const std::filesystem::path& executable)
{
    g_autoptr(GKeyFile) entry = g_key_file_new();
    g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, displayName.c_str());
    g_key_file_set_string(
        entry, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, quoteExecArgument(executable.string()).c_str());
    // TryExec holds a plain path, not a command line, so it gets none of the quoting that Exec
    // needs.
    g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, executable.c_str());
    g_key_file_set_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, TRUE);
    // KWin reads the key as one string: a list's closing ";" would be part of the name.
    g_key_file_set_string(entry, kGroup, kInterfacesKey, kWindowListInterface);
    g_autofree char* data = g_key_file_to_data(entry, nullptr, nullptr);
    return data;
}

bool kdeOnWayland()
{
    if (!currentDesktopIncludes("KDE"))
        return false;
    // Only the first backend listed counts: "wayland,x11" passes, "x11,wayland" does not, and an
    // unset or empty variable leaves the decision to the session variables below.
    const char* backend = g_getenv("GDK_BACKEND");
    if (backend && *backend && !g_str_has_prefix(backend, "wayland"))
        return false;
    return nonEmpty("WAYLAND_DISPLAY") || nonEmpty("WAYLAND_SOCKET")
        || g_strcmp0(g_getenv("XDG_SESSION_TYPE"), "wayland") == 0;
}

std::unique_ptr<WindowListEntry> WindowListEntry::provide(const std::filesystem::path& executable,
    const std::string& bundleId, const std::string& displayName,
    const std::vector<std::filesystem::path>& applicationFolders)
{
    const std::filesystem::path resolved = resolvedPath(executable);
    // Key files hold UTF-8, so a path in other bytes cannot be written into one. The folder list
    // must not be empty because its first element is used below.
    if (resolved.empty() || applicationFolders.empty() || !g_utf8_validate(resolved.c_str(), -1, nullptr))
        return nullptr;
    for (const std::filesystem::path& folder : applicationFolders) {
        if (allows(folder / (bundleId + ".desktop"), resolved))
            return nullptr;
    }
    // The path's digest goes into the file name, so copies at different places do not overwrite
    // each other's entries, while the same copy finds its own again. 16 hex digits, 64 bits of the
    // hash, are kept.
    g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, resolved.c_str(), -1);
    const std::string name = bundleId + "-" + std::string(digest).substr(0, 16) + ".desktop";
    const std::filesystem::path file = applicationFolders.front() / name;
    const std::string text = windowListEntryText(displayName, resolved);
    // A file with exactly this text is adopted without being rewritten, and the object removes it
    // at its end just as if it had written it.
    if (contentsOf(file) == text)
        return std::unique_ptr<WindowListEntry>(new WindowListEntry(file, false));
    // Missing folders are created for the user alone; existing ones are no error. The contents are
    // put in place by renaming a finished temporary file, so a reader does not meet half an entry.
    if (g_mkdir_with_parents(applicationFolders.front().c_str(), 0700) != 0
        || !g_file_set_contents(file.c_str(), text.data(), gssize(text.size()), nullptr))
        return nullptr;
    return std::unique_ptr<WindowListEntry>(new WindowListEntry(file, true));
}

WindowListEntry::WindowListEntry(std::filesystem::path file, bool isNew)
    : m_file(std::move(file))
    , m_new(isNew)
{
}

WindowListEntry::~WindowListEntry()
{
    // The result is ignored, so a file that is already gone does no harm.
    g_remove(m_file.c_str());
}

// The order is a rule that provide relies on: it writes to the first folder, which has to be the
// user's, and only reads the system's.
std::vector<std::filesystem::path> applicationFolders()
{
    std::vector<std::filesystem::path> folders { std::filesystem::path(g_get_user_data_dir())
        / "applications" };
    for (const char* const* dir = g_get_system_data_dirs(); *dir; ++dir)
        folders.push_back(std::filesystem::path(*dir) / "applications");
    return folders;
}

} // namespace vesko::platform::gtk
