// KWin on Wayland lists its windows (org_kde_plasma_window_management) only to the programs
// that a desktop entry allows: one whose Exec starts the client's executable and whose
// X-KDE-Wayland-Interfaces names the interface. The installed copy has such an entry; a copy
// run from elsewhere (its build folder, an unpacked archive) gets one of its own while it runs,
// hidden from menus, and takes it away again as it ends. KWin reads entries afresh from its
// cache of them, which it checks against the folders at most every 1.5 seconds.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vesko::platform::gtk {

inline constexpr const char* kWindowListInterface = "org_kde_plasma_window_management";

// The entry that allows `executable` KWin's window list.
std::string windowListEntryText(const std::string& displayName, const std::filesystem::path& executable);

// Whether the session is KDE's on Wayland, where GDK will use Wayland.
bool kdeOnWayland();

class WindowListEntry {
public:
    // An entry for `executable` in the first of `applicationFolders` (the user's), unless the
    // installed entry, <bundleId>.desktop in any of them, allows it already. Null where none is
    // needed or none could be written.
    static std::unique_ptr<WindowListEntry> provide(const std::filesystem::path& executable,
        const std::string& bundleId, const std::string& displayName,
        const std::vector<std::filesystem::path>& applicationFolders);
    ~WindowListEntry();
    WindowListEntry(const WindowListEntry&) = delete;
    WindowListEntry& operator=(const WindowListEntry&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    // Whether it was written just now, rather than found as an earlier run left it.
    bool isNew() const { return m_new; }

private:
    WindowListEntry(std::filesystem::path file, bool isNew);

    std::filesystem::path m_file;
    bool m_new;
};

// The folders where desktop entries are looked up, the user's first.
std::vector<std::filesystem::path> applicationFolders();

} // namespace vesko::platform::gtk
