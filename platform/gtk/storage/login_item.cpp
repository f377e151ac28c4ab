/*
 * Makes the application start at login by writing a desktop entry, and tells from that entry
 * whether it will. quoteExecArgument and execProgram are two halves of one format: registerService
 * writes the Exec line through the first, and status reads it back through the second, so a change
 * to one needs the matching change to the other. The entry file is the only state; nothing is
 * cached, so edits made by other programs show at the next status call.
 */
#include "platform/gtk/storage/login_item.h"

#include <cerrno>
#include <cstring>
#include <glib.h>
#include <glib/gstdio.h>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
} // namespace

// For example, /opt/a$b/50% becomes "/opt/a\$b/50%%", with the double quotes as part of the
// result.
std::string quoteExecArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A lone % would start a field code such as %f in an Exec line; doubled, it stands for
        // itself.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::optional<std::string> execProgram(const char* exec)
{
    if (!exec)
        return std::nullopt;
    // Exec quoting is a subset of the shell's, so the shell's rules read it back.
    std::string unescaped;
    // Pairs fold from left to right, so 50%% becomes 50% and a single % stays. At the last
    // character c[1] is the terminating null, so the look ahead stays within the text.
    for (const char* c = exec; *c; ++c) {
        unescaped += *c;
        if (c[0] == '%' && c[1] == '%')
            ++c;
    }
    int argc = 0;
    g_auto(GStrv) argv = nullptr;
    // Parsing fails on an unclosed quote or a blank line. Arguments after the first are parsed but
    // ignored, so the login marker does not affect the result.
    if (!g_shell_parse_argv(unescaped.c_str(), &argc, &argv, nullptr) || argc < 1)
        return std::nullopt;
    return std::string(argv[0]);
}

std::string autostartEntry(const std::string& displayName, const std::filesystem::path& executable)
{
    g_autoptr(GKeyFile) entry = g_key_file_new();
    g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, displayName.c_str());
    std::string exec = quoteExecArgument(executable.string()) + " " + std::string(kLoginItemArgument);
    // The key file writer escapes the backslashes of the Exec quoting once more, as the format
    // wants: readers undo the two levels in turn.
    g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.c_str());
    // Once the program is gone (the package removed), a login passes the entry over instead of
    // trying to start what is not there.
    g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, executable.c_str());
    g_key_file_set_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, TRUE);
    g_key_file_set_boolean(entry, kGroup, "X-GNOME-Autostart-enabled", TRUE);
    g_autofree char* data = g_key_file_to_data(entry, nullptr, nullptr);
    return data;
}

GtkLoginItemService::GtkLoginItemService(
    std::filesystem::path entryFile, std::filesystem::path executable, std::string displayName)
    : m_entryFile(std::move(entryFile))
    , m_executable(std::move(executable))
    , m_displayName(std::move(displayName))
{
}

LoginItemStatus GtkLoginItemService::status() const
{
    g_autoptr(GKeyFile) entry = g_key_file_new();
    if (!g_key_file_load_from_file(entry, m_entryFile.c_str(), G_KEY_FILE_NONE, nullptr))
        return LoginItemStatus::notRegistered;
    // A missing Hidden key reads as false, so only an explicit true ends here.
    if (g_key_file_get_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
        return LoginItemStatus::notRegistered;
    // The error tells an absent key from one set to false: both return FALSE, but absence must not
    // count as switched off.
    g_autoptr(GError) missing = nullptr;
    gboolean enabled = g_key_file_get_boolean(entry, kGroup, "X-GNOME-Autostart-enabled", &missing);
    if (!missing && !enabled)
        return LoginItemStatus::notRegistered;
    // Reading the string undoes the key file's escapes, leaving the Exec quoting for execProgram.
    // A missing key gives null, which it accepts.
    g_autofree char* exec = g_key_file_get_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    std::optional<std::string> program = execProgram(exec);
    // The paths are compared as written, without resolving symbolic links, so an entry that
    // reaches the same program through a link counts as not registered.
    return program && m_executable == *program ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

std::optional<std::string> GtkLoginItemService::registerService()
{
    std::string folder = m_entryFile.parent_path().string();
    // Succeeds when the folder already exists; the mode applies only to folders made here.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return "The folder " + folder + " could not be made: " + std::strerror(errno) + ".";
    std::string entry = autostartEntry(m_displayName, m_executable);
    g_autoptr(GError) error = nullptr;
    // Replaces any existing entry whole, so registering again also clears a Hidden or disabled
    // mark and points the entry to this executable.
    if (!g_file_set_contents(m_entryFile.c_str(), entry.data(), gssize(entry.size()), &error))
        return std::string("The login item could not be written: ") + error->message + ".";
    return std::nullopt;
}

std::optional<std::string> GtkLoginItemService::unregisterService()
{
    if (g_remove(m_entryFile.c_str()) != 0 && errno != ENOENT)
        return "The login item " + m_entryFile.string() + " could not be removed: " + std::strerror(errno)
            + ".";
    return std::nullopt;
}

} // namespace vesko::platform::gtk
