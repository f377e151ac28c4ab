/*
 * Plays a software update in memory, from download to the start of a new copy. Fetched text lands
 * in m_files; verifyArchive hands back a copy of it, unpackArchive turns that copy into a folder
 * in m_folders and facts in m_bundles, and the move, exchange and remove calls rekey or drop
 * entries in these containers. Paths are compared as plain text, so one place spelled two ways
 * counts as two. Flags in the World such as diskFull make steps fail. Two results come later than
 * the call that began them: a fetch ends through a run loop timer, a started copy through
 * endNewCopy.
 */
#include "platform/sim/update_installer.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace vesko::platform::sim {

namespace {
    // One fetch under way, owned by the caller. Destroying it is how the fetch is cancelled, so
    // the caller has to keep it until the result arrives.
    class SimTransfer final : public Transfer {
    public:
        SimTransfer(Trace& trace, std::string url, std::shared_ptr<Timer> timer)
            : m_trace(trace)
            , m_url(std::move(url))
            , m_timer(std::move(timer))
        {
        }
        ~SimTransfer() override
        {
            // The flag is already true once the timer has fired, so a transfer dropped inside or
            // after the result callback leaves no cancel line.
            if (!*m_done)
                m_trace.record("update", "cancel", m_url);
            m_timer->invalidate();
        }
        std::shared_ptr<bool> doneFlag() const { return m_done; }

    private:
        Trace& m_trace;
        std::string m_url;
        std::shared_ptr<Timer> m_timer;
        // Shared with the timer's callback, which can set it without holding a pointer to this
        // transfer.
        std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
    };

    std::vector<std::string> wordsOf(const std::string& text)
    {
        std::istringstream in(text);
        std::vector<std::string> words;
        // The >> operator skips runs of whitespace, so no empty word is produced; blank text gives
        // an empty list.
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    }

    bool has(const std::vector<std::string>& words, const char* word)
    {
        for (const std::string& candidate : words) {
            if (candidate == word)
                return true;
        }
        return false;
    }
} // namespace

// Handle to a started copy. Its state lives in a shared Running, so endNewCopy can reach it
// through a weak pointer whether or not the caller still keeps this handle.
struct SimUpdateInstaller::Child final : ChildProcess {
    Trace& trace;
    std::int32_t pid;
    std::shared_ptr<Running> running;

    Child(Trace& trace, std::int32_t pid, std::function<void(int)> onExit)
        : trace(trace)
        , pid(pid)
        , running(std::make_shared<Running>(Running { false, std::move(onExit) }))
    {
    }
    std::int32_t processIdentifier() const override { return pid; }
    bool hasExited() const override { return running->ended; }
    void kill() override
    {
        if (running->ended)
            return;
        trace.record("update", "kill", pid);
        running->ended = true;
        // A killed copy reports no exit status; clearing the callback also releases whatever it
        // captured.
        running->exited = nullptr;
    }
};

// The three references are kept, so their objects must outlive the installer. Later changes to the
// world take effect at the next call that reads them.
SimUpdateInstaller::SimUpdateInstaller(Trace& trace, World& world, VirtualRunLoop& runLoop)
    : m_trace(trace)
    , m_world(world)
    , m_runLoop(runLoop)
{
}

std::unique_ptr<Transfer> SimUpdateInstaller::fetch(const std::string& url, const std::filesystem::path& into,
    std::uint64_t maxBytes, std::function<void(FetchResult)> done)
{
    m_trace.record("update", "fetch " + url + (into.empty() ? std::string() : " to " + into.string()));
    // The callback needs the transfer's flag, but the transfer needs the timer first. This outer
    // pointer is captured while empty and filled below, which must happen before the timer fires
    // because the callback dereferences both levels.
    auto finished = std::make_shared<std::shared_ptr<bool>>();
    // The callback sets the flag before it calls finishFetch, so `done` may destroy the transfer
    // without a cancel being recorded. It captures `this`, so the installer must still exist when
    // the timer fires.
    std::shared_ptr<Timer> timer = m_runLoop.scheduleTimer(
        m_world.fetchSeconds, false, [this, url, into, maxBytes, done = std::move(done), finished] {
            **finished = true;
            finishFetch(url, into, maxBytes, done);
        });
    auto transfer = std::make_unique<SimTransfer>(m_trace, url, std::move(timer));
    *finished = transfer->doneFlag();
    return transfer;
}

// The first check that fits decides the outcome, so an answer both over the limit and truncated
// reports too-large. With maxBytes 10, a body of 10 bytes passes and one of 11 is refused with
// bytes = 10.
void SimUpdateInstaller::finishFetch(const std::string& url, const std::filesystem::path& into,
    std::uint64_t maxBytes, const std::function<void(FetchResult)>& done)
{
    using Outcome = FetchResult::Outcome;
    FetchResult result;
    auto found = m_world.served.find(url);
    if (found == m_world.served.end()) {
        result.outcome = Outcome::network;
        result.detail = "the server could not be reached";
    } else if (found->second.redirectLoop) {
        result.outcome = Outcome::tooManyRedirects;
    } else if (found->second.status != 200) {
        result.outcome = Outcome::httpError;
        result.httpStatus = found->second.status;
    } else if (found->second.body.size() > maxBytes) {
        result.outcome = Outcome::tooLarge;
        result.bytes = maxBytes;
    } else if (found->second.truncated) {
        result.outcome = Outcome::truncated;
        // Integer division rounds down: a body of 11 bytes reports 5.
        result.bytes = found->second.body.size() / 2;
    } else if (!into.empty() && m_world.diskFull) {
        result.outcome = Outcome::writeFailed;
        result.detail = "No space left on device";
    } else {
        result.httpStatus = 200;
        result.bytes = found->second.body.size();
        if (into.empty())
            result.body = found->second.body;
        else
            m_files[into.string()] = found->second.body;
    }
    // A failed download to a file leaves this stub, replacing earlier content, even when the
    // server was not reached. It is a single word, so unpackArchive would refuse it. A failed
    // write leaves m_files as it was.
    if (!into.empty() && result.outcome != Outcome::ok && result.outcome != Outcome::writeFailed)
        m_files[into.string()] = "partial";
    // Indexed by the outcome's numeric value, so the names must stay in the order of the
    // enumeration.
    static constexpr const char* kNames[]
        = { "ok", "http-error", "too-many-redirects", "too-large", "truncated", "network", "write-failed" };
    m_trace.record(
        "update", "fetched", url, kNames[static_cast<int>(result.outcome)], keyed("bytes", result.bytes));
    // Called last, when the file and the trace line are in place, so the callback can go straight
    // on to verifyArchive.
    done(std::move(result));
}

namespace {
    // The simulated archive's content as it was checked.
    struct SimVerifiedArchive final : VerifiedArchive {
        SimVerifiedArchive(std::filesystem::path file, std::string checked)
            : path(std::move(file))
            , content(std::move(checked))
        {
        }
        std::filesystem::path path;
        // Copied at the check, so replacing or removing the file afterwards does not change what
        // gets unpacked.
        std::string content;
    };
} // namespace

std::unique_ptr<VerifiedArchive> SimUpdateInstaller::verifyArchive(
    const std::filesystem::path& file, const std::string& signature, const std::string& publicKey) const
{
    auto found = m_files.find(file.string());
    // A missing file, an empty key and a wrong signature all end in the same mismatch and a null
    // result.
    const bool valid = found != m_files.end() && !publicKey.empty() && signature == kValidSignature;
    m_trace.record("update", "verify", file, valid ? "ok" : "mismatch");
    if (!valid)
        return nullptr;
    return std::make_unique<SimVerifiedArchive>(file, found->second);
}

UnpackResult SimUpdateInstaller::unpackArchive(
    const VerifiedArchive& verified, const std::filesystem::path& folder, std::uint64_t, std::stop_token)
{
    UnpackResult result;
    // Any other kind of VerifiedArchive gives null here, then no words, and so ends as "it is not
    // an archive".
    const auto* checked = dynamic_cast<const SimVerifiedArchive*>(&verified);
    const std::filesystem::path archive = checked ? checked->path : std::filesystem::path();
    std::vector<std::string> words = checked ? wordsOf(checked->content) : std::vector<std::string>();
    // Tested first because the success branch reads words 1 to 3. The failure words follow in a
    // fixed order: an archive marked both hostile and too-large reports the escape.
    if (words.size() < 4 || words[0] != "bundle")
        result.detail = "it is not an archive";
    else if (has(words, "hostile"))
        result.detail = "the entry ../../escape leaves the folder";
    else if (has(words, "too-large"))
        result.detail = "its content is larger than an update can be";
    else if (m_world.diskFull)
        result.detail = "No space left on device";
    else {
        result.ok = true;
        result.topLevel = { words[1] };
        // Content "bundle Demo.app app.demo 1.5" unpacked into /tmp/u creates /tmp/u/Demo.app with
        // identifier app.demo and version 1.5.
        std::string bundle = (folder / words[1]).string();
        m_folders.insert(bundle);
        BundleFacts& facts = m_bundles[bundle];
        facts.identifier = words[2];
        facts.shortVersion = words[3];
        facts.hasExecutable = !has(words, "no-executable");
        if (has(words, "bad-pack"))
            facts.badPack = "ovix/index.html";
    }
    m_trace.record("update", "unpack", archive, result.ok ? std::string("ok") : result.detail);
    return result;
}

BundleFacts SimUpdateInstaller::inspectBundle(const std::filesystem::path& bundle, std::stop_token) const
{
    auto found = m_bundles.find(bundle.string());
    // Recorded facts win over the world's. The world describes the installed copy until
    // exchangeFolders stores facts under its path; an unknown path gets default facts.
    if (found != m_bundles.end())
        return found->second;
    BundleFacts facts;
    if (bundle.string() == m_world.bundlePath) {
        facts.identifier = m_world.bundleIdentifier;
        facts.shortVersion = m_world.version;
        facts.hasExecutable = true;
    }
    return facts;
}

std::unique_ptr<FolderLock> SimUpdateInstaller::lockFolder(const std::filesystem::path& folder)
{
    // Contention comes from holdElsewhere alone; a lock handed out below is not entered in this
    // set.
    if (m_heldElsewhere.count(folder.string())) {
        m_trace.record("update", "lock", folder, "in-use");
        return nullptr;
    }
    m_trace.record("update", "lock", folder);
    return std::make_unique<FolderLock>();
}

std::optional<std::string> SimUpdateInstaller::markStarted(const std::filesystem::path& marker)
{
    m_trace.record("update", "mark-started", marker, keyed("pid", m_world.pid));
    if (m_world.diskFull)
        return "No space left on device";
    // startedMark looks at folders first, so a folder left under this name would hide the file
    // written next.
    m_folders.erase(marker.string()); // as an earlier version marked it
    m_files[marker.string()] = "pid=" + std::to_string(m_world.pid);
    return std::nullopt;
}

StartedMark SimUpdateInstaller::startedMark(const std::filesystem::path& marker) const
{
    if (m_folders.count(marker.string()))
        return StartedMark::ended; // as an earlier version marked it
    auto found = m_files.find(marker.string());
    if (found == m_files.end())
        return StartedMark::none;
    const std::string& mark = found->second;
    if (!mark.starts_with("pid="))
        return StartedMark::ended;
    // Skips the four characters of "pid=", so "pid=200" gives 200. With the world's pid at 100,
    // that mark counts as running only if 200 is in m_runningElsewhere.
    const std::int32_t pid = std::atoi(mark.c_str() + 4);
    return pid == m_world.pid || m_runningElsewhere.count(pid) ? StartedMark::running : StartedMark::ended;
}

void SimUpdateInstaller::holdElsewhere(const std::filesystem::path& folder, bool held)
{
    if (held)
        m_heldElsewhere.insert(folder.string());
    else
        m_heldElsewhere.erase(folder.string());
}

void SimUpdateInstaller::placeStartedMark(const std::filesystem::path& marker, std::int32_t pid, bool running)
{
    m_files[marker.string()] = "pid=" + std::to_string(pid);
    if (running)
        m_runningElsewhere.insert(pid);
}

bool SimUpdateInstaller::canReplaceBundle(const std::filesystem::path&) const
{
    return m_world.bundleWritable;
}

bool SimUpdateInstaller::exists(const std::filesystem::path& path) const
{
    // Matches whole names: knowing /a/b/file does not make /a/b exist.
    const std::string name = path.string();
    return m_folders.count(name) || m_files.count(name);
}

std::optional<std::string> SimUpdateInstaller::makeFolder(const std::filesystem::path& path)
{
    m_trace.record("update", "make-folder", path);
    // A file of that name blocks the folder too. The parent is not checked.
    if (exists(path))
        return "File exists";
    m_folders.insert(path.string());
    return std::nullopt;
}

void SimUpdateInstaller::removeTree(const std::filesystem::path& path)
{
    const std::string name = path.string();
    bool any = false;
    auto under = [&name](const std::string& candidate) {
        // The added slash keeps siblings apart: removing /a/b takes /a/b/c but leaves /a/bc.
        return candidate == name || candidate.starts_with(name + "/");
    };
    // erase returns the next valid iterator, so the loop must not advance again after a removal.
    for (auto it = m_files.begin(); it != m_files.end();)
        it = under(it->first) ? (any = true, m_files.erase(it)) : std::next(it);
    for (auto it = m_folders.begin(); it != m_folders.end();)
        it = under(*it) ? (any = true, m_folders.erase(it)) : std::next(it);
    for (auto it = m_bundles.begin(); it != m_bundles.end();)
        it = under(it->first) ? m_bundles.erase(it) : std::next(it);
    // Removing a path that matched no file or folder leaves no trace line.
    if (any)
        m_trace.record("update", "remove", name);
}

std::optional<std::string> SimUpdateInstaller::moveFolder(
    const std::filesystem::path& from, const std::filesystem::path& to)
{
    m_trace.record("update", "move", from, to);
    if (exists(to))
        return "File exists";
    if (!exists(from))
        return "No such file or directory";
    const std::string name = from.string();
    // Valid only for paths that `under` accepts. Moving /t/new to /a/x turns /t/new/f into /a/x
    // plus "/f".
    auto renamed = [&](const std::string& path) { return to.string() + path.substr(name.size()); };
    auto under = [&name](const std::string& path) { return path == name || path.starts_with(name + "/"); };
    // Map and set keys cannot be changed in place, so each container is rebuilt and then swapped
    // in.
    std::map<std::string, std::string> files;
    for (auto& [path, content] : m_files)
        files[under(path) ? renamed(path) : path] = content;
    std::set<std::string> folders;
    for (const std::string& path : m_folders)
        folders.insert(under(path) ? renamed(path) : path);
    std::map<std::string, BundleFacts> bundles;
    for (auto& [path, facts] : m_bundles)
        bundles[under(path) ? renamed(path) : path] = facts;
    m_files = std::move(files);
    m_folders = std::move(folders);
    m_bundles = std::move(bundles);
    return std::nullopt;
}

std::optional<std::string> SimUpdateInstaller::exchangeFolders(
    const std::filesystem::path& a, const std::filesystem::path& b)
{
    m_trace.record("update", "exchange", a, b);
    // Both sides are read before either is written, or the second would get its own facts back.
    // Through inspectBundle this also captures the world's facts for an installed copy not yet
    // recorded.
    BundleFacts first = inspectBundle(a, {});
    BundleFacts second = inspectBundle(b, {});
    m_bundles[a.string()] = second;
    m_bundles[b.string()] = first;
    // From here on exists and moveFolder accept `b`, even if until now it was known only as the
    // world's bundle path.
    m_folders.insert(b.string());
    return std::nullopt;
}

std::unique_ptr<ChildProcess> SimUpdateInstaller::startBundle(
    const std::filesystem::path& bundle, std::function<void(int status)> exited, std::string& why)
{
    // On this path the reason goes into `why`, and `exited` is dropped without being called.
    if (!m_world.newCopyStarts) {
        m_trace.record("update", "start", bundle, "failed");
        why = "Exec format error";
        return nullptr;
    }
    m_trace.record("update", "start", bundle, keyed("pid", m_world.newCopyPid));
    auto child = std::make_unique<Child>(m_trace, m_world.newCopyPid, std::move(exited));
    // A later start replaces this, so endNewCopy reaches only the latest copy. Being weak, it also
    // expires when the caller drops that child.
    m_running = child->running;
    return child;
}

bool SimUpdateInstaller::endNewCopy(int status)
{
    // Holding a strong pointer keeps the state alive if the callback destroys the child.
    std::shared_ptr<Running> running = m_running.lock();
    if (!running || running->ended)
        return false;
    // Set before the callback runs, so hasExited already answers true inside it, and kill or a
    // nested endNewCopy does nothing.
    running->ended = true;
    // Moved out so that it runs at most once; the explicit null follows because a moved-from
    // std::function has an unspecified value.
    std::function<void(int)> call = std::move(running->exited);
    running->exited = nullptr;
    if (call)
        call(status);
    return true;
}

} // namespace vesko::platform::sim
