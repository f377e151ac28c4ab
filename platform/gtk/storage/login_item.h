// Starting at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<bundle id>.desktop,
// that runs this copy's executable with the marker argument --login-item.
#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::platform::gtk {

inline constexpr std::string_view kLoginItemArgument = "--login-item";

// One argument of a desktop entry's Exec line, quoted so that blanks, quotes, "$", "`", "\" and
// "%" in it reach the program as they are.
std::string quoteExecArgument(std::string_view argument);

// The program an Exec line starts (its first argument, unquoted); none for a line that does not
// parse. `exec` is the value as a key file reader returns it, and may be null.
std::optional<std::string> execProgram(const char* exec);

// The whole autostart entry for `executable`.
std::string autostartEntry(const std::string& displayName, const std::filesystem::path& executable);

class GtkLoginItemService final : public LoginItemService {
public:
    GtkLoginItemService(
        std::filesystem::path entryFile, std::filesystem::path executable, std::string displayName);

    // Enabled when the entry exists, is not hidden or switched off, and starts this executable;
    // not registered otherwise (an entry left by a copy elsewhere included).
    LoginItemStatus status() const override;
    std::optional<std::string> registerService() override;
    // Removing an entry that is not there succeeds.
    std::optional<std::string> unregisterService() override;
    // Nothing asks the user's approval for an autostart entry.
    void openSystemSettingsLoginItems() override { }

private:
    std::filesystem::path m_entryFile;
    std::filesystem::path m_executable;
    std::string m_displayName;
};

} // namespace vesko::platform::gtk
