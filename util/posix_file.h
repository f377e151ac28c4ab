// Small owners and loops at the POSIX file edge, shared by everything that reads or writes
// files by descriptor.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vesko {

// Owns a file descriptor; -1 owns nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now, so that a failing close can count as a failed write.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

// Writes every byte, retrying after interruptions; false on any error.
inline bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes `bytes` into the regular file at `path`, opened with `flags` (O_APPEND, or O_CREAT and
// O_TRUNC) added to O_WRONLY, as one piece: when the write falls short (a full disk, a file size
// limit) the file is cut back to the length it had, so no half entry is left for the next one to
// join. What is not a regular file is refused, never waited for and never written through: a
// final symbolic link (which could point out of the folder), a FIFO (whose open would wait for a
// reader for ever), a device or a folder; each refusal is one line on standard error. False
// when nothing was written, with errno from the failing call.
inline bool writeRegularFileWhole(
    const std::filesystem::path& path, int flags, std::span<const std::uint8_t> bytes)
{
    auto refuse = [&path] {
        std::fprintf(stderr, "vesko: %s is not a regular file; nothing written to it\n", path.c_str());
        return false;
    };
    FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0644));
    if (file.get() < 0) {
        // ELOOP: a symbolic link; ENXIO: a FIFO that no one reads; EISDIR: a folder.
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
            return refuse();
        return false;
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode))
        return refuse();
    if (!writeAll(file.get(), bytes)) {
        const int writeError = errno;
        // With O_TRUNC the old length is 0: the file is left empty rather than half written.
        const off_t oldLength = (flags & O_TRUNC) ? 0 : info.st_size;
        while (::ftruncate(file.get(), oldLength) != 0 && errno == EINTR) { }
        errno = writeError;
        return false;
    }
    return file.close();
}

} // namespace vesko
