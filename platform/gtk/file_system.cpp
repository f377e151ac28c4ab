/*
 * Carries out file operations by path and reports failure in the result, as false or no value. No
 * state is kept between calls.
 */
#include "platform/gtk/file_system.h"

#include "util/posix_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vesko::platform::gtk {

std::optional<std::uint64_t> PosixFileSystem::fileSize(const std::filesystem::path& path) const
{
    struct stat status { };
    // Follows symbolic links, so the size is that of the target.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool PosixFileSystem::removeItem(const std::filesystem::path& path)
{
    std::error_code error;
    // A missing path removes 0 entries without an error and gives false. On failure the count is
    // the largest integer, which passes the first test, so the error has to be checked as well.
    return std::filesystem::remove_all(path, error) > 0 && !error;
}

bool PosixFileSystem::moveItem(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The move must not replace what is already there, as a rename(2) would.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool PosixFileSystem::appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // Without O_CREAT a missing file gives false instead of a new one.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    bool written = writeAll(file.get(), bytes);
    file.close();
    return written;
}

bool PosixFileSystem::writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0)
        return false;
    bool written = writeAll(file.get(), bytes);
    // Closes first, so that a failed write does not skip the close.
    return file.close() && written;
}

} // namespace vesko::platform::gtk
