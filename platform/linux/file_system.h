// The log writer's file operations, on POSIX calls.
#pragma once

#include "platform/platform.h"

namespace vesko::platform::os {

// Adds no fields of its own: the path given with each call is all it works from. A caller learns
// that an operation failed, but not why, from false or an empty optional.
class PosixFileSystem final : public FileSystem {
public:
    std::optional<std::uint64_t> fileSize(const std::filesystem::path& path) const override;
    bool removeItem(const std::filesystem::path& path) override;
    bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
    bool writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
};

} // namespace vesko::platform::os
