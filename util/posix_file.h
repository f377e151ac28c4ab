// Small owners and loops at the POSIX file edge, shared by everything that reads or writes
// files by descriptor.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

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

// Why readWholeFile read nothing.
struct FileReadFailure {
    enum class Kind {
        none,
        cannotOpen, // `systemError` says why
        notRegularFile, // a folder, FIFO, device or socket (or, where refused, a final link)
        tooLarge, // larger than the caller's limit
        cannotRead, // `systemError` says why
        outside, // the file that the path resolves to lies outside the folder it must lie in
    };
    Kind kind = Kind::none;
    int systemError = 0;

    // Nothing is at the path, or a folder on the way is missing.
    bool missing() const
    {
        return kind == Kind::cannotOpen && (systemError == ENOENT || systemError == ENOTDIR);
    }
};

// A short English description of a failure, for messages.
inline std::string describe(const FileReadFailure& failure)
{
    using Kind = FileReadFailure::Kind;
    switch (failure.kind) {
    case Kind::none:
        return "no error";
    case Kind::notRegularFile:
        return "not a regular file";
    case Kind::tooLarge:
        return "too large";
    case Kind::outside:
        return "it lies outside its folder once its links are followed";
    case Kind::cannotOpen:
    case Kind::cannotRead:
        return std::strerror(failure.systemError);
    }
    return "unknown error";
}

enum class FinalLink { follow, refuse };

// Reads the whole regular file at `path` (relative to the open folder `folder`, or to the
// working folder for AT_FDCWD) into a `Bytes` (std::string or a vector of bytes), if it
// holds at most `maxBytes`. The open never blocks (a FIFO or a device is refused, not waited
// for), a final symbolic link is refused where asked, and nothing past the limit is allocated:
// the size the file reports is only where the reads start (files under /proc report 0, a file
// may grow while it is read), and the reads themselves keep the limit. On failure `failure` (if
// given) says why.
// With `within` (an absolute folder without links on its way), the file opened must lie inside
// it, by what its open descriptor resolves to; else Kind::outside.
template <typename Bytes = std::vector<std::uint8_t>>
std::optional<Bytes> readWholeFileAt(int folder, const std::filesystem::path& path, std::size_t maxBytes,
    FileReadFailure* failure = nullptr, FinalLink link = FinalLink::follow,
    const std::optional<std::filesystem::path>& within = std::nullopt)
{
    using Kind = FileReadFailure::Kind;
    auto fail = [failure](Kind kind, int systemError = 0) -> std::optional<Bytes> {
        if (failure)
            *failure = { kind, systemError };
        return std::nullopt;
    };
    if (failure)
        *failure = {};
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link == FinalLink::refuse ? O_NOFOLLOW : 0);
    FileDescriptor fd(::openat(folder, path.c_str(), flags));
    if (fd.get() < 0)
        return errno == ELOOP && link == FinalLink::refuse ? fail(Kind::notRegularFile)
                                                           : fail(Kind::cannotOpen, errno);
    if (within) {
        // Judged by the file that was opened, whatever the names on the way were then: the one
        // that is read.
        std::error_code error;
        const std::filesystem::path opened
            = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), error);
        const std::string prefix = within->string() + "/";
        if (error || opened.string().compare(0, prefix.size(), prefix) != 0)
            return fail(Kind::outside);
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return fail(Kind::cannotRead, errno);
    if (!S_ISREG(info.st_mode))
        return fail(Kind::notRegularFile);
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return fail(Kind::tooLarge);
    Bytes bytes;
    try {
        // One byte more than the file reports, to see whether there is more.
        bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t length = 0;
        while (true) {
            if (length == bytes.size()) {
                if (bytes.size() > maxBytes)
                    return fail(Kind::tooLarge);
                bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
            }
            ssize_t got = ::read(fd.get(), bytes.data() + length, bytes.size() - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(Kind::cannotRead, errno);
            if (got == 0)
                break;
            length += static_cast<std::size_t>(got);
        }
        if (length > maxBytes)
            return fail(Kind::tooLarge);
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        return fail(Kind::tooLarge);
    }
    return bytes;
}

template <typename Bytes = std::vector<std::uint8_t>>
std::optional<Bytes> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
    FileReadFailure* failure = nullptr, FinalLink link = FinalLink::follow)
{
    return readWholeFileAt<Bytes>(AT_FDCWD, path, maxBytes, failure, link);
}

} // namespace vesko
