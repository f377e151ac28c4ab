// Holding the page's web processes still. WebKit hides a page that is not mapped (no animation
// frames, CSS animations suspended, timers throttled), but its Web Workers, media and throttled
// timers run on, whatever the page was told. So a page held at rate 0 is also stopped with
// SIGSTOP, and continued with SIGCONT when it may run again; nothing of it runs meanwhile.
//
// WebKit names no web process of a view, and each view has a web context of its own, so every
// web process of this process is held: the wallpaper shows one view at a time. A process is
// signalled only once it is proven to be one of ours: it is held by a pid file descriptor, it is
// our child, and it runs WebKit's web process executable; the signals go through that descriptor.
// A process left stopped by a crash of ours is not lost: once its process group has no parent
// outside it, the kernel sends the group SIGHUP and SIGCONT, which end it.
#pragma once

#include "util/posix_file.h"

#include <cstddef>
#include <sys/types.h>
#include <vector>

namespace vesko::platform::gtk {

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
    struct Held {
        pid_t pid;
        FileDescriptor process; // a pid file descriptor
    };
    std::vector<Held> m_held;
};

} // namespace vesko::platform::gtk
