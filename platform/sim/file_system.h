// The file operations of the log writer, over real files. What lands in a file of the Logs
// folder is also recorded as "log" lines: the entry's text without its time stamp.
#pragma once

#include "platform/platform.h"
#include "platform/sim/trace.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::platform::sim {

class SimFileSystem final : public FileSystem {
public:
    // Paths under `home` are written as "~/..." in the trace, so that it does not depend on
    // where the temporary home folder happens to be.
    SimFileSystem(Trace& trace, std::filesystem::path home, std::filesystem::path logs);

    std::optional<std::uint64_t> fileSize(const std::filesystem::path& path) const override;
    bool removeItem(const std::filesystem::path& path) override;
    bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
    bool writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;

private:
    std::string shown(const std::filesystem::path& path) const;
    // Records the text that a successful write added to a file of the Logs folder.
    void written(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

    Trace& m_trace;
    std::filesystem::path m_home;
    std::filesystem::path m_logs;
};

// The lines of a log entry as they read without the time stamp: one per line of the file. The
// stamp ("2025-01-01T00:00:00Z " or with an offset, "+01:00 ") is taken off the first line
// only, and only when it has that exact form, so a malformed entry shows as it stands.
std::vector<std::string> logEntryLines(std::string_view text);

} // namespace vesko::platform::sim
