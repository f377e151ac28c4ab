// The page's web processes, seen from this process: holding them still, and keeping them
// within a memory limit.
//
// WebKit names no web process of a view, and each view has a web context of its own, so both
// act on every web process of this process: the wallpaper shows one view at a time. A process is
// acted on only once it is proven to be one of ours: it is held by a pid file descriptor, it is
// our child, and it runs WebKit's web process executable; signals go through that descriptor.
#pragma once

#include "util/posix_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <sys/types.h>
#include <vector>

namespace vesko::platform::gtk {

struct WebProcess {
    pid_t pid;
    FileDescriptor process; // a pid file descriptor
};

// Every web process that is this process's child now.
std::vector<WebProcess> ourWebProcesses();

// Holding the page's web processes still. WebKit hides a page that is not mapped (no animation
// frames, CSS animations suspended, timers throttled), but its Web Workers, media and throttled
// timers run on, whatever the page was told. So a page held at rate 0 is also stopped with
// SIGSTOP, and continued with SIGCONT when it may run again; nothing of it runs meanwhile.
// A process left stopped by a crash of ours is not lost: once its process group has no parent
// outside it, the kernel sends the group SIGHUP and SIGCONT, which end it.
class WebProcessHold {
public:
    WebProcessHold() = default;
    ~WebProcessHold() { release(); }
    WebProcessHold(const WebProcessHold&) = delete;
    WebProcessHold& operator=(const WebProcessHold&) = delete;

    // Stops every web process of this process that is not held yet; how many are held then.
    std::size_t hold();
    // Continues every process held, and forgets them.
    void release();
    bool holding() const { return !m_held.empty(); }

private:
    std::vector<WebProcess> m_held;
};

// A page may take as much memory as it likes, and a hostile one takes all the machine has. No
// limit the kernel keeps fits a web process (it reserves tens of GiB of address space for its
// script engine), so its resident memory is looked at often instead, and a process past the
// limit is ended; its loss then goes the ordinary way. The kernel is also told to end a web
// process first should the machine run out of memory.
class WebProcessMemoryLimit {
public:
    explicit WebProcessMemoryLimit(std::uint64_t limitBytes)
        : m_limit(limitBytes)
    {
    }

    // Looks at the web processes: the ones known since the last `rescan`, or all again. Ends one
    // whose resident memory is past the limit, and answers how much it had.
    std::optional<std::uint64_t> check(bool rescan);
    std::uint64_t limit() const { return m_limit; }

private:
    std::uint64_t m_limit;
    std::vector<WebProcess> m_known;
    std::set<pid_t> m_told; // told the kernel to end them first
};

} // namespace vesko::platform::gtk
