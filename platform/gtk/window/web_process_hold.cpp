#include "platform/gtk/window/web_process_hold.h"

#include "platform/gtk/storage/regular_file.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <variant>

namespace vesko::platform::gtk {

namespace {

    constexpr const char* kWebProcessExecutable = "WebKitWebProcess";

    bool sendSignal(const FileDescriptor& process, int signal)
    {
        return ::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0) == 0;
    }

    // The parent of `pid`, from its stat file: the field after the state, which follows the
    // command name in parentheses (a name that may itself hold parentheses).
    std::optional<pid_t> parentOf(pid_t pid)
    {
        std::variant<std::string, FileProblem> stat
            = readRegularFile("/proc/" + std::to_string(pid) + "/stat", 4096);
        const std::string* text = std::get_if<std::string>(&stat);
        if (!text)
            return std::nullopt;
        const std::size_t close = text->rfind(')');
        if (close == std::string::npos)
            return std::nullopt;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text->c_str() + close + 1, " %c %d", &state, &parent) != 2)
            return std::nullopt;
        return parent;
    }

    // A pid file descriptor of `pid` when it is a web process of ours; the descriptor is taken
    // first, so what is checked afterwards is the process it holds, unless that has ended.
    std::optional<FileDescriptor> ourWebProcess(pid_t pid)
    {
        FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (process.get() < 0 || parentOf(pid) != ::getpid())
            return std::nullopt;
        std::error_code error;
        std::filesystem::path program
            = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (error || program.filename() != kWebProcessExecutable)
            return std::nullopt;
        // Still alive, so the pid looked at was the descriptor's.
        if (!sendSignal(process, 0))
            return std::nullopt;
        return process;
    }

} // namespace

std::size_t WebProcessHold::hold()
{
    std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), ::closedir);
    if (!processes)
        return m_held.size();
    while (const dirent* entry = ::readdir(processes.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::optional<FileDescriptor> process = ourWebProcess(static_cast<pid_t>(pid));
        if (!process)
            continue;
        // A process held already is not held twice. Its pid is still its own: a stopped
        // process does not end by itself, and a killed one stays our zombie until it is reaped,
        // when its descriptor no longer takes signals.
        bool known = false;
        for (const Held& held : m_held)
            known = known || (held.pid == pid && sendSignal(held.process, 0));
        if (known || !sendSignal(*process, SIGSTOP))
            continue;
        m_held.push_back({ static_cast<pid_t>(pid), std::move(*process) });
    }
    return m_held.size();
}

void WebProcessHold::release()
{
    // A process that has ended meanwhile takes no signal; its descriptor goes all the same.
    for (const Held& held : m_held)
        sendSignal(held.process, SIGCONT);
    m_held.clear();
}

} // namespace vesko::platform::gtk
