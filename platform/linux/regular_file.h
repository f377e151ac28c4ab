// Reading small files that someone else may have put in place: a bundle's Info.plist, the
// defaults file. Only a regular file is read; opening never waits (a FIFO or a device is refused
// at once), and nothing larger than the caller's limit is allocated.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

namespace vesko::platform::os {

enum class FileProblem {
    missing, // nothing at the path (or a folder on the way is missing)
    notRegular, // a folder, FIFO, socket or device
    tooLarge, // over the caller's limit
    unreadable, // no permission, or a read failed
};

// "missing", "not a regular file", "too large", "unreadable".
const char* describe(FileProblem problem);

// The whole content of the regular file at `file` (symbolic links followed), if it holds at
// most `limit` bytes.
std::variant<std::string, FileProblem> readRegularFile(const std::filesystem::path& file, std::size_t limit);

} // namespace vesko::platform::os
