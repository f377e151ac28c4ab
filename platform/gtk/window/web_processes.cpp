#include "platform/gtk/window/web_processes.h"

#include "platform/linux/regular_file.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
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

    std::optional<std::string> procFile(const std::string& path)
    {
        std::variant<std::string, os::FileProblem> text = os::readRegularFile(path, 64 * 1024);
        if (const std::string* read = std::get_if<std::string>(&text))
            return *read;
        return std::nullopt;
    }

    // The parent of `pid`, from its stat file: the field after the state, which follows the
    // command name in parentheses (a name that may itself hold parentheses).
    std::optional<pid_t> parentOf(pid_t pid)
    {
        std::optional<std::string> stat = procFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat ? stat->rfind(')') : std::string::npos;
        if (close == std::string::npos)
            return std::nullopt;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat->c_str() + close + 1, " %c %d", &state, &parent) != 2)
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

    // Resident memory from the process's statm; a stopped one answers as well.
    std::optional<std::uint64_t> residentBytes(pid_t pid)
    {
        std::optional<std::string> statm = procFile("/proc/" + std::to_string(pid) + "/statm");
        unsigned long long size = 0, resident = 0;
        if (!statm || std::sscanf(statm->c_str(), "%llu %llu", &size, &resident) != 2)
            return std::nullopt;
        return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }

} // namespace

std::vector<WebProcess> ourWebProcesses()
{
    // Each thread's children: the web processes are children of the thread that started them.
    std::vector<WebProcess> found;
    std::set<pid_t> seen;
    std::unique_ptr<DIR, int (*)(DIR*)> threads(::opendir("/proc/self/task"), ::closedir);
    if (!threads)
        return found;
    while (const dirent* entry = ::readdir(threads.get())) {
        if (entry->d_name[0] == '.')
            continue;
        std::optional<std::string> children
            = procFile(std::string("/proc/self/task/") + entry->d_name + "/children");
        std::istringstream pids(children.value_or(""));
        long pid = 0;
        while (pids >> pid) {
            if (pid <= 0 || !seen.insert(static_cast<pid_t>(pid)).second)
                continue;
            if (std::optional<FileDescriptor> process = ourWebProcess(static_cast<pid_t>(pid)))
                found.push_back({ static_cast<pid_t>(pid), std::move(*process) });
        }
    }
    return found;
}

std::size_t WebProcessHold::hold()
{
    for (WebProcess& process : ourWebProcesses()) {
        // A process held already is not held twice. Its pid is still its own: a stopped process
        // does not end by itself, and a killed one stays our zombie until it is reaped, when its
        // descriptor no longer takes signals.
        bool known = false;
        for (const WebProcess& held : m_held)
            known = known || (held.pid == process.pid && sendSignal(held.process, 0));
        if (known || !sendSignal(process.process, SIGSTOP))
            continue;
        m_held.push_back(std::move(process));
    }
    return m_held.size();
}

void WebProcessHold::release()
{
    // A process that has ended meanwhile takes no signal; its descriptor goes all the same.
    for (const WebProcess& held : m_held)
        sendSignal(held.process, SIGCONT);
    m_held.clear();
}

std::optional<std::uint64_t> WebProcessMemoryLimit::check(bool rescan)
{
    if (rescan)
        m_known = ourWebProcesses();
    for (const WebProcess& process : m_known) {
        if (!sendSignal(process.process, 0))
            continue; // it has ended; the pid may be another's by now
        if (m_told.insert(process.pid).second) {
            // Raising it needs no privilege; what cannot be written is left as it is.
            FileDescriptor adjust(::open(
                ("/proc/" + std::to_string(process.pid) + "/oom_score_adj").c_str(), O_WRONLY | O_CLOEXEC));
            if (adjust.get() >= 0)
                (void)!::write(adjust.get(), "1000", 4);
        }
        std::optional<std::uint64_t> resident = residentBytes(process.pid);
        if (resident && *resident > m_limit && sendSignal(process.process, SIGKILL))
            return resident;
    }
    return std::nullopt;
}

} // namespace vesko::platform::gtk
