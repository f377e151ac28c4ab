/*
 * Carries an update from download to start as separate steps that the caller puts in order. A
 * fetch runs on the GLib main loop: responseArrived checks the answer, then readNext and chunkRead
 * take turns until finish reports once, and dropping the returned Transfer cancels the fetch
 * without a report. Unpacking works on the bytes that verifyArchive read and matched, so the file
 * is not read again in between. A started child is watched from the same loop, its state shared by
 * the handle and the watch.
 */
#include "platform/gtk/updates/update_installer.h"

#include "platform/bundle_info.h"
#include "platform/gtk/storage/bundle.h"
#include "platform/value_read.h"
#include "util/path_component.h"
#include "util/posix_file.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesko::platform::gtk {

namespace {
    // The most one read asks for, 65536 bytes; a longer body is stored piece by piece.
    constexpr gsize kChunkBytes = 64 * 1024;
    constexpr guint kIoTimeoutSeconds = 60;

    using Outcome = FetchResult::Outcome;

    // One fetch, shared by the transfer (which cancels it) and the chain of callbacks.
    struct FetchState {
        // Empty once the fetch has reported or its Transfer is gone. The callbacks test it and
        // return early when they find it so.
        std::function<void(FetchResult)> done;
        std::uint64_t maxBytes = 0;
        // An empty path means the body is collected in result.body and no file is made.
        std::filesystem::path into;
        GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        GObjectPtr<SoupMessage> message;
        GObjectPtr<GInputStream> body;
        GObjectPtr<GOutputStream> file;
        // Stays empty when the answer gave no Content-Length; the count of bytes is then not
        // compared at the end.
        std::optional<std::uint64_t> announced;
        FetchResult result;

        // Ends the fetch: closes both streams, then reports. The file is closed first so that the
        // receiver finds everything written to it.
        void finish(Outcome outcome, std::string detail = {})
        {
            result.outcome = outcome;
            result.detail = std::move(detail);
            // A file that does not close may not hold what was written: the fetch did not store it.
            g_autoptr(GError) closeError = nullptr;
            // The close stands before the outcome test in this condition, so the file is closed
            // after a failure too. A close error replaces the outcome only when that was ok: a
            // fetch that ended as tooLarge is still reported as tooLarge.
            if (file && !g_output_stream_close(file.get(), nullptr, &closeError) && outcome == Outcome::ok) {
                result.outcome = Outcome::writeFailed;
                result.detail = std::string("the file did not close: ") + closeError->message;
            }
            // The body is only read: a failure to close it leaves nothing behind.
            if (body)
                g_input_stream_close(body.get(), nullptr, nullptr);
            // Moved out before the call, so that a second finish would report nothing, and a
            // receiver that drops its Transfer during the call clears an empty member and not the
            // function that is running.
            std::function<void(FetchResult)> call = std::move(done);
            done = nullptr;
            if (call)
                call(std::move(result));
        }
    };
    using FetchHandle = std::shared_ptr<FetchState>;

    class GtkTransfer final : public Transfer {
    public:
        explicit GtkTransfer(FetchHandle state)
            : m_state(std::move(state))
        {
        }
        ~GtkTransfer() override
        {
            // Cleared before the cancel, so that the pending operation, which still completes
            // through its callback, finds nobody to report to. The callback's own handle keeps the
            // state alive until then.
            m_state->done = nullptr;
            g_cancellable_cancel(m_state->cancellable.get());
        }

    private:
        FetchHandle m_state;
    };

    void readNext(FetchHandle state);

    void chunkRead(GObject* source, GAsyncResult* async, gpointer data)
    {
        // Takes over the reference that was boxed for this one read; it goes back into a new box
        // in readNext, or is dropped when the fetch ends here.
        FetchHandle state = takeBoxed<FetchHandle>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), async, &error);
        if (!state->done)
            return; // cancelled
        if (!chunk) {
            // The connection closed before the body was complete, which is told apart from other
            // network errors.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT))
                return state->finish(Outcome::truncated);
            return state->finish(Outcome::network, error ? error->message : "the transfer failed");
        }
        gsize size = 0;
        const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
        // An empty chunk is the end of the stream. With 1000 bytes announced and 900 received the
        // fetch is truncated; with nothing announced the end is taken as it comes.
        if (size == 0) {
            if (state->announced && state->result.bytes < *state->announced)
                return state->finish(Outcome::truncated);
            // Only an answer with status 200 gets as far as reading a body, so the number is known
            // here.
            state->result.httpStatus = 200;
            return state->finish(Outcome::ok);
        }
        // Tested before the chunk is stored, so that no more than maxBytes is ever kept. With a
        // limit of 100 and 90 bytes stored, a chunk of 10 passes and one of 11 ends the fetch.
        if (state->result.bytes + size > state->maxBytes)
            return state->finish(Outcome::tooLarge);
        state->result.bytes += size;
        if (state->file) {
            g_autoptr(GError) writeError = nullptr;
            if (!g_output_stream_write_all(state->file.get(), bytes, size, nullptr, nullptr, &writeError))
                return state->finish(Outcome::writeFailed, writeError ? writeError->message : "");
        } else {
            state->result.body.append(bytes, size);
        }
        readNext(std::move(state));
    }

    void readNext(FetchHandle state)
    {
        // Both pointers are taken out first: the arguments of the call below are evaluated in no
        // fixed order, and moving the handle into the box may empty `state` before the others are
        // read.
        GInputStream* body = state->body.get();
        GCancellable* cancellable = state->cancellable.get();
        g_input_stream_read_bytes_async(
            body, kChunkBytes, G_PRIORITY_DEFAULT, cancellable, chunkRead, box(std::move(state)));
    }

    void responseArrived(GObject* source, GAsyncResult* async, gpointer data)
    {
        FetchHandle state = takeBoxed<FetchHandle>(data);
        g_autoptr(GError) error = nullptr;
        // The stream is adopted before the test for a cancelled fetch, so that a body which
        // arrives too late is still released.
        GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), async, &error);
        state->body = GObjectPtr<GInputStream>::adopt(body);
        if (!state->done)
            return;
        if (!body) {
            if (g_error_matches(error, SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS))
                return state->finish(Outcome::tooManyRedirects);
            return state->finish(Outcome::network, error ? error->message : "no answer");
        }
        SoupMessage* message = state->message.get();
        const guint status = soup_message_get_status(message);
        if (status != SOUP_STATUS_OK) {
            state->result.httpStatus = static_cast<int>(status);
            return state->finish(Outcome::httpError);
        }
        SoupMessageHeaders* headers = soup_message_get_response_headers(message);
        // A length over the limit is refused before a file is made or a byte read. An answer
        // without a length, such as a chunked one, goes on and meets the same limit in chunkRead.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
            const goffset length = soup_message_headers_get_content_length(headers);
            if (length < 0 || static_cast<std::uint64_t>(length) > state->maxBytes)
                return state->finish(Outcome::tooLarge);
            state->announced = static_cast<std::uint64_t>(length);
        }
        if (!state->into.empty()) {
            g_autoptr(GFile) file = g_file_new_for_path(state->into.c_str());
            g_autoptr(GError) createError = nullptr;
            // Creating fails if something already lies at the path, so no existing file is
            // overwritten; the new one is open to the current user alone. It is made only after
            // status and length have passed. A fetch that fails later leaves the part it wrote.
            GFileOutputStream* out = g_file_create(file, G_FILE_CREATE_PRIVATE, nullptr, &createError);
            if (!out)
                return state->finish(Outcome::writeFailed, createError ? createError->message : "");
            state->file = GObjectPtr<GOutputStream>::adopt(G_OUTPUT_STREAM(out));
        }
        readNext(std::move(state));
    }

    // --- Files

    struct ChildState {
        GPid pid = 0;
        bool exited = false;
        std::function<void(int)> onExit;
    };

    class GtkChildProcess final : public ChildProcess {
    public:
        explicit GtkChildProcess(std::shared_ptr<ChildState> state)
            : m_state(std::move(state))
        {
        }
        // Dropping the handle only silences the report. The child runs on, and the watch keeps its
        // own reference to the state and still reaps it.
        ~GtkChildProcess() override { m_state->onExit = nullptr; }
        std::int32_t processIdentifier() const override { return m_state->pid; }
        bool hasExited() const override { return m_state->exited; }
        void kill() override
        {
            // The child is ours and not yet reaped, so its process identifier cannot have been
            // taken by another process.
            if (!m_state->exited)
                ::kill(m_state->pid, SIGKILL);
        }

    private:
        std::shared_ptr<ChildState> m_state;
    };

    void childExited(GPid pid, gint status, gpointer data)
    {
        ChildState& state = *unboxed<std::shared_ptr<ChildState>>(data);
        // Set before the report, so that hasExited is already true inside the callback and kill no
        // longer sends a signal to a number that may be in use again.
        state.exited = true;
        g_spawn_close_pid(pid);
        // Held in a local while it runs, because the callback may destroy the GtkChildProcess,
        // whose destructor clears onExit.
        std::function<void(int)> call = std::move(state.onExit);
        state.onExit = nullptr;
        // One number for both ways to end, as shells give it: a child that exits with 3 reports 3,
        // one ended by SIGKILL (9) reports 128 + 9 = 137.
        if (call)
            call(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
} // namespace

GtkUpdateInstaller::GtkUpdateInstaller() = default;
GtkUpdateInstaller::~GtkUpdateInstaller() = default;

std::unique_ptr<Transfer> GtkUpdateInstaller::fetch(const std::string& url, const std::filesystem::path& into,
    std::uint64_t maxBytes, std::function<void(FetchResult)> done)
{
    auto state = std::make_shared<FetchState>();
    state->done = std::move(done);
    state->maxBytes = maxBytes;
    state->into = into;
    auto transfer = std::make_unique<GtkTransfer>(state);
    // Other schemes are turned away here, by a test that minds upper and lower case. An address
    // with the right prefix that libsoup cannot parse also gives a null message and takes the same
    // path below.
    const bool web = g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
    SoupMessage* message = web ? soup_message_new("GET", url.c_str()) : nullptr;
    if (!message) {
        // Reported from the loop, never during this call.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                // The box is only borrowed: GLib frees it through freeBoxed once the source is
                // removed. The Transfer may be gone by the time the loop gets here, hence the test
                // of done.
                FetchState& fetch = *unboxed<FetchHandle>(data);
                if (fetch.done)
                    fetch.finish(Outcome::network, "it is not an http or https address");
                return G_SOURCE_REMOVE;
            },
            box(FetchHandle(state)), freeBoxed<FetchHandle>);
        return transfer;
    }
    state->message = GObjectPtr<SoupMessage>::adopt(message);
    // One session serves all fetches of this installer. Its timeout limits a wait on the socket,
    // not the whole transfer, so a long download that keeps moving is not cut off.
    if (!m_session)
        m_session = GObjectPtr<GObject>::adopt(G_OBJECT(
            soup_session_new_with_options("timeout", kIoTimeoutSeconds, "user-agent", "Vesko", nullptr)));
    soup_session_send_async(SOUP_SESSION(m_session.get()), message, G_PRIORITY_DEFAULT,
        state->cancellable.get(), responseArrived, box(FetchHandle(state)));
    return transfer;
}

namespace {
    // The archive's bytes as they were checked, read once, not mapped: a file cut short while
    // mapped would end the process, and a file read again could be another by then.
    struct GtkVerifiedArchive final : VerifiedArchive {
        explicit GtkVerifiedArchive(std::string checked)
            : bytes(std::move(checked))
        {
        }
        std::string bytes;
    };
} // namespace

std::unique_ptr<VerifiedArchive> GtkUpdateInstaller::verifyArchive(
    const std::filesystem::path& file, const std::string& signature, const std::string& publicKey) const
{
    std::optional<std::string> bytes
        = readWholeFile<std::string>(file, os::kMaxArchiveFileBytes, nullptr, FinalLink::refuse);
    // Null stands both for a file that could not be read within the size limit and for a signature
    // that does not match; the caller is not told which.
    if (!bytes || !os::ed25519SignatureMatches(*bytes, signature, publicKey))
        return nullptr;
    return std::make_unique<GtkVerifiedArchive>(std::move(*bytes));
}

UnpackResult GtkUpdateInstaller::unpackArchive(const VerifiedArchive& archive,
    const std::filesystem::path& folder, std::uint64_t maxBytes, std::stop_token stop)
{
    // GtkVerifiedArchive is private to this code and made only by verifyArchive after a match, so
    // the cast succeeds just for bytes that were checked. Another kind of VerifiedArchive is
    // refused before anything is unpacked.
    const auto* verified = dynamic_cast<const GtkVerifiedArchive*>(&archive);
    if (!verified) {
        UnpackResult result;
        result.detail = "its signature was not checked";
        return result;
    }
    return os::unpackBundleArchiveBytes(verified->bytes, folder, maxBytes, std::move(stop));
}

BundleFacts GtkUpdateInstaller::inspectBundle(const std::filesystem::path& bundle, std::stop_token stop) const
{
    return os::inspectBundleFolder(bundle, std::move(stop));
}

namespace {
    // An advisory lock on the folder's own descriptor: another copy's flock on the same folder
    // waits for none and fails, and the kernel lets go when this process ends, however it ends.
    class GtkFolderLock final : public FolderLock {
    public:
        explicit GtkFolderLock(FileDescriptor folder)
            : m_folder(std::move(folder))
        {
        }

    private:
        FileDescriptor m_folder;
    };

    constexpr std::size_t kMaxMarkBytes = 256;
} // namespace

std::unique_ptr<FolderLock> GtkUpdateInstaller::lockFolder(const std::filesystem::path& folder)
{
    // A link in the folder's place is not followed. The lock belongs to the open descriptor, so
    // O_CLOEXEC matters: a program started from here that inherited it would keep the folder
    // locked after this process ends.
    FileDescriptor opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() >= 0) {
        int locked = -1;
        // A signal may interrupt the call, which is then repeated; a lock held elsewhere ends the
        // loop at once.
        while ((locked = flock(opened.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
        if (locked != 0 && errno == EWOULDBLOCK)
            return nullptr;
    }
    return std::make_unique<GtkFolderLock>(std::move(opened));
}

std::optional<std::string> GtkUpdateInstaller::markStarted(const std::filesystem::path& marker)
{
    std::optional<os::ProcessMark> self = os::processMarkOf(getpid());
    if (!self)
        return std::string("this process cannot be read in /proc");
    const std::string text = os::describeProcessMark(*self);
    // Written beside the mark and renamed over it, so that a reader finds the old mark or the
    // new one, never half of one. An earlier version marked with a folder.
    std::filesystem::path written = marker;
    written += ".new";
    // A file left over from an interrupted run would make the O_EXCL creation below fail.
    unlink(written.c_str());
    if (!writeRegularFileWhole(
            written, O_CREAT | O_EXCL, { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }))
        return std::string(std::strerror(errno));
    std::error_code ignored;
    std::filesystem::remove_all(marker, ignored);
    if (rename(written.c_str(), marker.c_str()) != 0) {
        // Kept before unlink, which may set errno anew and hide why the rename failed.
        const int error = errno;
        unlink(written.c_str());
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

StartedMark GtkUpdateInstaller::startedMark(const std::filesystem::path& marker) const
{
    struct stat info { };
    // Only a path that does not exist counts as never marked. One that cannot be examined, or
    // whose content does not parse, counts as a start that has ended.
    if (lstat(marker.c_str(), &info) != 0)
        return errno == ENOENT ? StartedMark::none : StartedMark::ended;
    std::optional<std::string> text
        = readWholeFile<std::string>(marker, kMaxMarkBytes, nullptr, FinalLink::refuse);
    std::optional<os::ProcessMark> mark = text ? os::parseProcessMark(*text) : std::nullopt;
    if (!mark)
        return StartedMark::ended;
    // The whole mark is compared, not the process identifier alone, since the system gives
    // identifiers out again. If no mark can be made for that process, the empty optional equals no
    // mark and the answer is ended.
    return os::processMarkOf(mark->pid) == mark ? StartedMark::running : StartedMark::ended;
}

bool GtkUpdateInstaller::canReplaceBundle(const std::filesystem::path& bundle) const
{
    struct stat info { };
    // lstat looks at the path itself, so a link to a bundle does not count as a replaceable
    // folder.
    if (lstat(bundle.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Exchanging a folder changes entries in its parent, and moving it to another parent changes
    // its own entry for the parent, so both must be writable.
    return access(bundle.c_str(), W_OK) == 0 && access(bundle.parent_path().c_str(), W_OK) == 0;
}

bool GtkUpdateInstaller::exists(const std::filesystem::path& path) const
{
    struct stat info { };
    // A link counts as existing even when its target is gone; a path that cannot be examined
    // counts as absent.
    return lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> GtkUpdateInstaller::makeFolder(const std::filesystem::path& path)
{
    // The parent must exist, and a folder already there is an error, so success means that this
    // call made it.
    if (mkdir(path.c_str(), 0700) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

void GtkUpdateInstaller::removeTree(const std::filesystem::path& path)
{
    // remove_all removes links themselves, never what they point to.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::optional<std::string> GtkUpdateInstaller::moveFolder(
    const std::filesystem::path& from, const std::filesystem::path& to)
{
    // A plain rename would silently replace an empty folder at the target; with this flag it fails
    // instead. Both paths must be on one file system.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

std::optional<std::string> GtkUpdateInstaller::exchangeFolders(
    const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Both paths must exist on one file system. They swap in a single step, so at no moment is
    // either place empty.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

std::unique_ptr<ChildProcess> GtkUpdateInstaller::startBundle(
    const std::filesystem::path& bundle, std::function<void(int status)> exited, std::string& why)
{
    std::variant<os::InfoDictionary, std::string> read
        = os::readInfoPlist(bundle / "Contents" / "Info.plist");
    const os::InfoDictionary* info = std::get_if<os::InfoDictionary>(&read);
    // An Info.plist that cannot be read does not stop the start; the fallback name is tried
    // instead.
    const std::string name = info ? os::bundleExecutableName(*info) : std::string(kFallbackExecutableName);
    const std::string executable = (bundle / "Contents" / "Linux" / name).string();
    char* argv[] = { const_cast<char*>(executable.c_str()), nullptr };
    GPid pid = 0;
    g_autoptr(GError) error = nullptr;
    // The child must be left unreaped for the watch below to get its status. The program is run by
    // its path, without a shell, so spaces in the path need no quoting. On failure `exited` is
    // never called and `why` holds the reason.
    if (!g_spawn_async(nullptr, argv, nullptr,
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr, &pid,
            &error)) {
        why = error ? error->message : "it could not be started";
        return nullptr;
    }
    auto state = std::make_shared<ChildState>();
    state->pid = pid;
    state->onExit = std::move(exited);
    // A child that has already ended by now is still reported, as it stays unreaped until the
    // watch collects it.
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, childExited, box(std::shared_ptr<ChildState>(state)),
        freeBoxed<std::shared_ptr<ChildState>>);
    return std::make_unique<GtkChildProcess>(std::move(state));
}

} // namespace vesko::platform::gtk
