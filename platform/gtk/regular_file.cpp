#include "platform/gtk/regular_file.h"

#include "util/posix_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesko::platform::gtk {

const char* describe(FileProblem problem)
{
    switch (problem) {
    case FileProblem::missing:
        return "missing";
    case FileProblem::notRegular:
        return "not a regular file";
    case FileProblem::tooLarge:
        return "too large";
    case FileProblem::unreadable:
        return "unreadable";
    }
    return "unreadable";
}

std::variant<std::string, FileProblem> readRegularFile(const std::filesystem::path& file, std::size_t limit)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileProblem::missing : FileProblem::unreadable;
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return FileProblem::unreadable;
    if (!S_ISREG(status.st_mode))
        return FileProblem::notRegular;
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > limit)
        return FileProblem::tooLarge;

    // The size is only a hint: the file may grow while it is read, so the limit is kept by the
    // reads themselves, with one byte more to see whether there is more.
    std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t length = 0;
    while (true) {
        if (length == content.size()) {
            if (content.size() > limit)
                return FileProblem::tooLarge;
            content.resize(std::min(limit + 1, content.size() * 2));
        }
        ssize_t got = ::read(fd.get(), content.data() + length, content.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileProblem::unreadable;
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    if (length > limit)
        return FileProblem::tooLarge;
    content.resize(length);
    return content;
}

} // namespace vesko::platform::gtk
