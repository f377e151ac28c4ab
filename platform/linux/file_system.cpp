/*
 * Carries out the log writer's file operations by path, so no descriptor is kept between calls.
 * Failures come back as false or an empty optional, with no reason attached.
 */
#include "platform/linux/file_system.h"

#include "util/posix_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vesko::platform::os {

std::optional<std::uint64_t> PosixFileSystem::fileSize(const std::filesystem::path& path) const
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // Follows symbolic links, as stat does, so a link yields its target's size.
    return static_cast<std::uint64_t>(status.st_size);
}

bool PosixFileSystem::removeItem(const std::filesystem::path& path)
{
    std::error_code error;
    // A missing item counts as 0 removed and gives false. The error test is still needed, because
    // remove_all reports failure as the largest count, which is above 0.
    return std::filesystem::remove_all(path, error) > 0 && !error;
}

bool PosixFileSystem::moveItem(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The move must not replace what is already there, as a rename(2) would.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool PosixFileSystem::appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    return writeRegularFileWhole(path, O_APPEND, bytes);
}

bool PosixFileSystem::writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    return writeRegularFileWhole(path, O_CREAT | O_TRUNC, bytes);
}

} // namespace vesko::platform::os
