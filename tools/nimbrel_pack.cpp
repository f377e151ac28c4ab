// nimbrel-pack: makes, inspects and checks the pack folder of a wallpaper scene.
//
// Exit status: 0 on success, 1 when a check fails (a pack that does not decode, a mismatch,
// an orphaned pack), 2 on bad usage or input or output that cannot be read or written.

#include "codec/lzfse.h"
#include "content/installed_scenes.h"
#include "content/pack_store.h"
#include "content/scene_description.h"
#include "digest/sha256.h"
#include "util/path_component.h"
#include "util/posix_file.h"
#include "util/scenes_folder.h"
#include "util/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using vesko::writeAll;
using vesko::content::PackStore;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Each command function returns one of these three values; run passes it on unchanged and main
// makes it the exit status. Commands report a failure with complain first and then return the
// value, mostly in one comma expression, so the message is out before the status leaves the
// function.
constexpr int kOk = 0;
constexpr int kCheckFailed = 1;
constexpr int kBadInput = 2;

// Goes to standard output when help is asked for and to standard error after a bad command line,
// so a script that captures output does not take the usage text for a result.
constexpr std::string_view kUsage = R"(usage:
  nimbrel-pack pack [--prune] SCENE_DIR NIMBRELS_DIR
      Packs every regular file under SCENE_DIR into NIMBRELS_DIR, one pack per file, named by
      its path relative to SCENE_DIR. Packs left in NIMBRELS_DIR from earlier runs are
      reported, and removed with --prune. NIMBRELS_DIR may lie inside SCENE_DIR (it is skipped)
      but must not be SCENE_DIR itself; a file holds at most 256 MiB.
  nimbrel-pack name RELPATH
      Prints the pack file name of a relative path (for example ovix/index.html).
  nimbrel-pack cat NIMBRELS_DIR RELPATH
      Writes the decoded content of the file's pack to standard output.
  nimbrel-pack verify NIMBRELS_DIR [SCENE_DIR]
      Checks that every pack decodes; with SCENE_DIR, also that every file of the scene has a
      pack with exactly its bytes and that no pack is left over.
  nimbrel-pack encode IN OUT
  nimbrel-pack decode IN OUT
      Compresses or decompresses one LZFSE stream, of at most 1 GiB decoded; "-" stands for
      standard input or output, and IN may be a pipe. A device, FIFO or symbolic link at OUT is
      written through; anything else is replaced whole or not at all.

  nimbrel-pack install [--scenes DIR] SCENE_DIR
      Installs a scene folder for Vesko: SCENE_DIR holds index.html and a scene.json with the
      scene's name, title, views and menuViews (and an "entry" that is an http or https address
      where the scene is a web page; index.html may then be left out). Its files are packed as "NAME/PATH" into
      DIR/NAME, where DIR is by default $XDG_DATA_HOME/Vesko/scenes (~/.local/share/...), and
      checked; an installed scene of that name is replaced only by one that checks out, in one
      step. A scene that does not is refused with the reason, and nothing installed changes.
  nimbrel-pack list [--scenes DIR]
      Lists the installed scenes, a line each: the name, a tab, the title (or why the scene
      cannot be used).
  nimbrel-pack remove [--scenes DIR] NAME
      Removes the installed scene NAME.

Exit status: 0 success, 1 a check failed, 2 bad usage or unreadable input.
)";

// Messages go to standard error because cat, encode and decode may be writing file content to
// standard output, which a message would corrupt.
void complain(std::string_view message)
{
    std::cerr << "nimbrel-pack: " << message << '\n';
}

// Returns the status so that a caller can report and leave in one statement.
int usageError(std::string_view message)
{
    complain(message);
    std::cerr << kUsage;
    return kBadInput;
}

// A path as messages show it.
std::string pathText(const fs::path& path)
{
    return path.string();
}

// What is wrong with a relative path as a request could name it, or empty if nothing.
std::string relativePathProblem(std::string_view path)
{
    if (path.empty())
        return "the relative path is empty";
    if (path.front() == '/')
        return "the relative path must not start with '/'";
    if (!vesko::isUtf8(path))
        return "the relative path is not UTF-8";
    // Splits at each '/' and judges the pieces. The loop runs while start <= size, not <, so that
    // a trailing slash is caught: for "a/" the first piece ends at 1, start becomes 2, which
    // equals the size, and the empty last piece is refused. For "a" start also becomes 2, past the
    // size of 1, and the loop ends.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return "the relative path has an empty, \".\" or \"..\" component";
        start = end + 1;
    }
    return {};
}

// The most that encode reads and decode writes: what lzfseDecode accepts, so that whatever encode
// makes, decode takes back. A decode input may be a stored stream of that much.
constexpr std::size_t kMaxStreamContentBytes = vesko::codec::kDefaultMaxOutputBytes;
// Leaves 65,536 bytes on top of the content limit, because a stream that stores its content
// uncompressed is a little longer than that content.
constexpr std::size_t kMaxStreamBytes = kMaxStreamContentBytes + (std::size_t { 64 } << 10);

std::string tooLarge(std::size_t maxBytes)
{
    return "larger than the " + std::to_string(maxBytes) + " bytes nimbrel-pack handles";
}

// Reads an open descriptor to its end, as a pipe or a terminal gives it; at most `maxBytes`.
std::optional<Bytes> readStream(int fd, std::size_t maxBytes, std::string& problem)
{
    Bytes bytes;
    std::uint8_t chunk[1 << 16];
    // A read from a pipe may return fewer bytes than asked for, so a short read is not the end;
    // only a return of 0 is. A read interrupted by a signal is tried again.
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return problem = std::strerror(errno), std::nullopt;
        if (n == 0)
            return bytes;
        // Tested before the insert, so bytes never grows past maxBytes and the subtraction cannot
        // wrap. With a limit of 100 and 60 bytes held, a read of 40 is taken and a read of 41
        // fails.
        if (static_cast<std::size_t>(n) > maxBytes - bytes.size())
            return problem = tooLarge(maxBytes), std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// The input of encode and decode: a regular file read whole, anything else (standard input as
// "-", a pipe such as <(command), a FIFO or a terminal) read as a stream. A FIFO named here is
// waited for, as cat does: it is what was asked for.
std::optional<Bytes> readInput(const std::string& name, std::size_t maxBytes, std::string& problem)
{
    if (name == "-")
        return readStream(STDIN_FILENO, maxBytes, problem);
    // stat follows links, so a link to a regular file is read the way the file itself would be.
    struct stat info { };
    if (::stat(name.c_str(), &info) != 0)
        return problem = std::strerror(errno), std::nullopt;
    // Opening a folder for reading can succeed and only the read fails, so a folder is turned away
    // here, with the system's own wording.
    if (S_ISDIR(info.st_mode))
        return problem = std::strerror(EISDIR), std::nullopt;
    if (S_ISREG(info.st_mode)) {
        vesko::FileReadFailure failure;
        std::optional<Bytes> bytes = vesko::readWholeFile(name, maxBytes, &failure);
        if (!bytes)
            problem = failure.kind == vesko::FileReadFailure::Kind::tooLarge ? tooLarge(maxBytes)
                                                                             : describe(failure);
        return bytes;
    }
    // O_NOCTTY keeps a terminal named as input from becoming the controlling terminal of this
    // process.
    vesko::FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return problem = std::strerror(errno), std::nullopt;
    return readStream(fd.get(), maxBytes, problem);
}

// Writes through a temporary file in the same folder and renames it into place, so a reader
// never sees half a file and a failed run leaves the old file as it was. On failure errno says
// why.
bool writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    // The temporary file has to be in the target's own folder, since rename cannot move a file
    // between file systems. A bare name such as "x.bin" has no parent path and gets ".".
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // For "out/x.bin" this gives "out/.x.bin.XXXXXX". mkstemp overwrites the X's in this string,
    // so from then on pattern holds the real temporary name that rename and unlink need.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    // umask has no way to ask without setting, so the mask is set to 0 and put straight back.
    // mkstemp creates the file with mode 0600; with a mask of 022 the fchmod below makes it 0666 &
    // ~022 = 0644, what an ordinarily created file would have.
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, bytes);
    // Saved at once, because close and unlink below may overwrite errno and the caller prints it.
    int error = errno;
    // close can be the first call to report a failed write, so its result counts. Where the write
    // had already failed, the earlier error is the one kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(pattern.c_str(), path.c_str()) == 0)
        return true;
    // ok still being true here means that the rename is what failed, so its errno replaces the
    // saved one. It has to be taken before unlink runs.
    if (ok)
        error = errno;
    ::unlink(pattern.c_str());
    errno = error;
    return false;
}

// The output of encode and decode. A new name or a regular file is replaced atomically; anything
// else already there (a device such as /dev/null, a FIFO, a symbolic link) is written through, as
// cp does, never replaced by a regular file. A link that leads nowhere is not followed into a new
// file. On failure errno says why.
bool writeOutput(const std::string& name, std::span<const std::uint8_t> bytes)
{
    if (name == "-")
        return writeAll(STDOUT_FILENO, bytes);
    struct stat info { };
    // lstat looks at the name itself, so a link is seen as a link and not as what it leads to. If
    // lstat fails for a reason other than a missing file, the atomic write meets the trouble too
    // and sets errno.
    if (::lstat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return writeFileAtomically(name, bytes);
    // Without O_CREAT, a link whose target is missing fails with ENOENT instead of creating that
    // target.
    vesko::FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    if (!writeAll(fd.get(), bytes))
        return false;
    // Closed by hand rather than left to the destructor, so that an error that shows only at close
    // still makes the write fail.
    return fd.close();
}

// One file found by SceneWalk. For the file ovix/index.html in the scene folder "s", relativePath
// is "ovix/index.html", from which the pack name is made, and path is "s/ovix/index.html", which
// is opened and shown in messages.
struct SceneFile {
    std::string relativePath;
    fs::path path;
};

// A file's identity on its file system, whatever name it is reached by.
struct FileIdentity {
    // Inode numbers are unique only within one device, so both are needed to tell two files apart.
    dev_t device = 0;
    ino_t inode = 0;
    // Gives the ordering that std::set needs as well as the equality that SceneWalk uses to
    // recognise the folder to skip.
    auto operator<=>(const FileIdentity&) const = default;
};

// stat follows links, so a link and its target have the same identity. Empty when the path cannot
// be examined, for example when nothing is there.
std::optional<FileIdentity> identityOf(const fs::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity { info.st_dev, info.st_ino };
}

// Why a scene walk gave no list: it could not read the folder, or it found what a scene may not
// hold.
enum class SceneProblem { unreadable, refused };

// Walks a scene folder. A scene is shown to pages, which may send what they read anywhere, so it
// takes only regular files and folders that lie inside the scene once their links are followed:
// a link that leads out (to a key, say) or nowhere, a FIFO, a device or a socket is refused with
// its path.
class SceneWalk {
public:
    // `skip` is turned into an identity here, once, so the folder has to exist by now: for a
    // missing one m_skip stays empty and nothing is skipped. It is then recognised under whatever
    // name the walk reaches it.
    SceneWalk(const fs::path& scene, const std::optional<fs::path>& skip)
        : m_scene(scene)
        , m_skip(skip ? identityOf(*skip) : std::nullopt)
    {
        std::error_code error;
        // On failure canonical returns an empty path, which files() reports; a constructor has no
        // status to return.
        m_root = fs::canonical(scene, error);
    }

    // The scene folder with its links resolved, inside which every file must lie.
    const fs::path& root() const { return m_root; }

    // Gives the files sorted by relative path, so packing order and messages do not depend on the
    // order in which the file system lists entries. Call it once per object: m_walked still holds
    // the scene folder afterwards, so a second call would return an empty list.
    std::variant<std::vector<SceneFile>, SceneProblem> files()
    {
        if (m_root.empty())
            return complain(pathText(m_scene) + ": cannot be resolved"), SceneProblem::unreadable;
        std::vector<SceneFile> files;
        if (std::optional<SceneProblem> problem = walk(m_scene, "", files))
            return *problem;
        std::sort(files.begin(), files.end(),
            [](const SceneFile& a, const SceneFile& b) { return a.relativePath < b.relativePath; });
        return files;
    }

private:
    // Adds the files under `folder` to `files`, calling itself for subfolders; `prefix` is the
    // folder's path relative to the scene, empty or ending in '/'. An empty result means success.
    // A problem has already been reported when it is returned, and it stops the walk at every
    // level.
    std::optional<SceneProblem> walk(
        const fs::path& folder, const std::string& prefix, std::vector<SceneFile>& files)
    {
        // A folder reached twice (through a link inside the scene) is walked once.
        std::optional<FileIdentity> identity = identityOf(folder);
        // This also ends the recursion when a link leads back to a folder above it: with a/b
        // linking to a, the second visit to a finds its identity already in the set.
        if (identity && !m_walked.insert(*identity).second)
            return std::nullopt;
        std::error_code error;
        fs::directory_iterator it(folder, error), end;
        for (; !error && it != end; it.increment(error)) {
            const fs::path path = it->path();
            const std::string relative = prefix + path.filename().string();
            // symlink_status does not follow links, so a link can be told apart and have its
            // target checked before it is treated as a file or folder.
            fs::file_status own = it->symlink_status(error);
            if (error)
                break;
            fs::file_status resolved = own;
            if (fs::is_symlink(own)) {
                fs::path target = fs::canonical(path, error);
                if (error)
                    return refuse(path, "a link that leads nowhere");
                // The slash at the end matters: with the root "/data/clock", the target
                // "/data/clock2/x" begins with the root's text but not with "/data/clock/", and so
                // is refused.
                const std::string inside = m_root.string() + "/";
                if (target.string().compare(0, inside.size(), inside) != 0)
                    return refuse(path, "a link to " + pathText(target) + ", outside the scene folder");
                // From here the entry is judged by what the link leads to; `own` would only say
                // that it is a link.
                resolved = fs::status(target, error);
                if (error)
                    break;
            }
            if (fs::is_directory(resolved)) {
                // m_skip is tested first, because without a folder to skip an empty m_skip would
                // compare equal to the empty identity of a folder that cannot be examined, which
                // would then be passed over in silence.
                if (m_skip && identityOf(path) == m_skip)
                    continue;
                if (std::optional<SceneProblem> problem = walk(path, relative + "/", files))
                    return problem;
                continue;
            }
            if (!fs::is_regular_file(resolved))
                return refuse(path, std::string("not a regular file or folder but ") + kindOf(resolved));
            // Names on disk may hold bytes that are not UTF-8, and the pack name is made from this
            // path, so the walk applies the same rule as name and cat: a file that could not be
            // asked for is reported, not packed.
            std::string problem = relativePathProblem(relative);
            if (!problem.empty())
                return complain(pathText(path) + ": " + problem), SceneProblem::unreadable;
            files.push_back({ relative, path });
        }
        // One place reports the failures of opening the folder, of stepping to the next entry and
        // of the status calls that broke out of the loop. A partial list is not passed off as
        // complete.
        if (error)
            return complain(pathText(folder) + ": " + error.message()), SceneProblem::unreadable;
        return std::nullopt;
    }

    // Reports and returns the value in one step, so that walk can return it directly; statusOf
    // later turns it into exit status 1.
    static SceneProblem refuse(const fs::path& path, const std::string& why)
    {
        complain(pathText(path) + ": refused: " + why + "; nothing was packed or installed");
        return SceneProblem::refused;
    }

    // Called only for what is neither a regular file nor a folder, so those two have no case here.
    static const char* kindOf(fs::file_status status)
    {
        switch (status.type()) {
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "something else";
        }
    }

    fs::path m_scene;
    fs::path m_root;
    // Empty when there is nothing to skip.
    std::optional<FileIdentity> m_skip;
    // The folders already entered, by identity, so that a folder with two names counts as one.
    std::set<FileIdentity> m_walked;
};

// What a scene walk's callers return for a problem: a refusal is a failed check.
int statusOf(SceneProblem problem)
{
    return problem == SceneProblem::refused ? kCheckFailed : kBadInput;
}

// A scene file's content, read from the file it resolves to inside `root` (judged by the file
// opened, not by its names).
std::optional<Bytes> readSceneFile(
    const fs::path& root, const SceneFile& file, vesko::FileReadFailure* failure)
{
    // The walk's verdict on links may be out of date by the time the file is read, since a link
    // can be changed in between. Passing the resolved root has the containment judged again for
    // the file that is really opened.
    return vesko::readWholeFileAt(
        AT_FDCWD, file.path, vesko::content::kMaxPackContentBytes, failure, vesko::FinalLink::follow, root);
}

// The names of the entries of a pack folder; none after reporting a problem.
std::optional<std::vector<std::string>> listFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error code also steers the loop: a failed open or step ends it, and the check below
    // tells that from an ordinary end.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) {
        complain(pathText(folder) + ": " + error.message());
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links, so a link to a folder counts as one; isOwnFolder is the stricter test. A path
// that cannot be examined is not a folder.
bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// A counter that rewrites its own line on standard error, shown only on a terminal and for larger
// jobs: at least 200 files, or at least 32 MiB (33,554,432 bytes) in total. The destructor wipes
// the line, so pack's early returns need no cleanup of their own.
class Progress {
public:
    Progress(std::size_t totalFiles, std::uintmax_t totalBytes)
        : m_total(totalFiles)
        , m_enabled(
              ::isatty(STDERR_FILENO) && (totalFiles >= 200 || totalBytes >= (std::uintmax_t { 32 } << 20)))
    {
    }
    void update(std::size_t done)
    {
        if (m_enabled)
            std::cerr << "\rpacking " << done << " of " << m_total << " files" << std::flush;
    }
    ~Progress()
    {
        // Returns to the start of the line and erases to its end, so no leftover characters of the
        // counter remain.
        if (m_enabled)
            std::cerr << "\r\033[K" << std::flush;
    }

private:
    std::size_t m_total;
    bool m_enabled;
};

// Works in two passes: first each scene file is encoded and its pack written where it differs,
// with the names noted in `written`; then the pack folder is listed and what is not in that set is
// sorted into foreign files, files of the scene and left-over packs. Left-overs are looked at only
// after all files were packed, so a run that fails midway removes nothing.
int pack(const fs::path& scene, const fs::path& packs, bool prune)
{
    if (!isFolder(scene))
        return complain(pathText(scene) + ": not a folder"), kBadInput;
    std::error_code error;
    fs::create_directories(packs, error);
    if (error || !isFolder(packs))
        return complain(
                   pathText(packs) + ": cannot create the folder" + (error ? ": " + error.message() : "")),
               kBadInput;
    // The scene's own folder as the pack folder would pack its packs on every run, and a prune
    // would take the scene's files whose names look like packs for left-overs.
    if (fs::equivalent(scene, packs, error))
        return complain(
                   pathText(packs) + ": is the scene folder itself; give the packs a folder of their own"),
               kBadInput;

    // The pack folder has been created by now, which the walk needs to recognise it when it lies
    // inside the scene. Otherwise the packs would be packed themselves on the next run.
    SceneWalk walk(scene, packs);
    auto listed = walk.files();
    if (const SceneProblem* problem = std::get_if<SceneProblem>(&listed))
        return statusOf(*problem);
    const std::vector<SceneFile>* files = &std::get<std::vector<SceneFile>>(listed);

    std::uintmax_t totalSize = 0;
    for (const SceneFile& file : *files) {
        // Only the progress line uses the total; a file that cannot be sized is reported
        // when it is read.
        std::uintmax_t size = fs::file_size(file.path, error);
        if (!error)
            totalSize += size;
    }
    Progress progress(files->size(), totalSize);

    std::set<std::string> written;
    std::set<FileIdentity> sceneFiles;
    std::uintmax_t bytesIn = 0, bytesOut = 0;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const SceneFile& file = (*files)[i];
        progress.update(i);
        // Kept for the second pass, which must not take a file of the scene for a left-over pack.
        if (std::optional<FileIdentity> identity = identityOf(file.path))
            sceneFiles.insert(*identity);
        vesko::FileReadFailure failure;
        std::optional<Bytes> content = readSceneFile(walk.root(), file, &failure);
        if (!content)
            return complain(pathText(file.path) + ": cannot read: "
                       + (failure.kind == vesko::FileReadFailure::Kind::tooLarge
                               ? "larger than the " + std::to_string(vesko::content::kMaxPackContentBytes)
                                   + " bytes a pack may hold"
                               : describe(failure))),
                   kBadInput;
        Bytes stream = vesko::codec::lzfseEncode(*content);
        std::string name = PackStore::packName(file.relativePath);
        fs::path target = packs / name;
        // An unchanged pack is left alone so that its time stamp keeps meaning something. Whatever
        // else stands under the pack's name (a FIFO included, which is not waited for) is replaced.
        std::optional<Bytes> existing = vesko::readWholeFile(target, vesko::content::kMaxPackFileBytes);
        // Compares encoded streams, so the pack is written when it is missing, unreadable, too
        // large or different. The write is tried only when the first half holds, and errno in the
        // message below comes from it.
        if ((!existing || *existing != stream) && !writeFileAtomically(target, stream))
            return complain(pathText(target) + ": cannot write: " + std::strerror(errno)), kBadInput;
        // Noted for unchanged packs as well; otherwise the second pass would count them as left
        // over.
        written.insert(name);
        bytesIn += content->size();
        bytesOut += stream.size();
    }
    progress.update(files->size());

    std::optional<std::vector<std::string>> entries = listFolder(packs);
    if (!entries)
        return kBadInput;
    int status = kOk;
    std::size_t leftOver = 0;
    for (const std::string& name : *entries) {
        if (written.contains(name))
            continue;
        fs::path path = packs / name;
        // symlink_status keeps a link with a pack-like name from passing as a pack file. Only a
        // regular file with a pack name can go on to be pruned.
        if (!PackStore::isPackName(name) || !fs::is_regular_file(fs::symlink_status(path, error))) {
            complain(pathText(path) + ": not a pack file; left in place");
            continue;
        }
        // A link in the scene may lead to a file inside the pack folder; the walk lists that file
        // although it skips the folder. Comparing identities keeps --prune from deleting what such
        // a link leads to.
        if (std::optional<FileIdentity> identity = identityOf(path);
            identity && sceneFiles.contains(*identity)) {
            complain(pathText(path) + ": a file of the scene itself; left in place");
            continue;
        }
        ++leftOver;
        if (!prune) {
            std::cout << "left over: " << name << '\n';
        } else if (fs::remove(path, error)) {
            std::cout << "removed: " << name << '\n';
        } else {
            // A pack that cannot be removed does not stop the rest from being removed; the run
            // only ends with status 2.
            complain(pathText(path) + ": cannot remove: " + error.message());
            status = kBadInput;
        }
    }
    // Output size as a share of input size: 2000 bytes in and 500 out give 25.0%. A scene with no
    // bytes at all prints 0.0% instead of dividing by zero.
    double percent = bytesIn ? 100.0 * static_cast<double>(bytesOut) / static_cast<double>(bytesIn) : 0.0;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1f%%", percent);
    std::cout << "packed " << files->size() << (files->size() == 1 ? " file: " : " files: ") << bytesIn
              << " bytes in, " << bytesOut << " bytes out (" << ratio << ")\n";
    if (leftOver && !prune)
        std::cout << leftOver << " pack" << (leftOver == 1 ? "" : "s")
                  << " left over from earlier runs; --prune removes them\n";
    return status;
}

// Looks at the text alone and touches no file, so it also answers for paths that do not exist.
// pack uses the same packName, so the printed name is the one pack would write.
int name(const std::string& relativePath)
{
    std::string problem = relativePathProblem(relativePath);
    if (!problem.empty())
        return complain(relativePath + ": " + problem), kBadInput;
    std::cout << PackStore::packName(relativePath) << '\n';
    return kOk;
}

int cat(const fs::path& packs, const std::string& relativePath)
{
    std::string problem = relativePathProblem(relativePath);
    // Checked before the pack name is made, so a path that SceneWalk would not accept gets a
    // reason of its own rather than a message about a missing pack.
    if (!problem.empty())
        return complain(relativePath + ": " + problem), kBadInput;
    fs::path path = packs / PackStore::packName(relativePath);
    vesko::FileReadFailure failure;
    std::optional<Bytes> stream = vesko::readWholeFile(path, vesko::content::kMaxPackFileBytes, &failure);
    if (!stream)
        return complain(pathText(path) + ": no readable pack for " + relativePath + ": " + describe(failure)),
               kBadInput;
    // Decoded in full before the first byte is written, so a damaged pack puts nothing on standard
    // output and gives status 1, where a pack that cannot be read gives 2.
    vesko::codec::Decoded content = vesko::codec::lzfseDecode(*stream, vesko::content::kMaxPackContentBytes);
    if (!content.ok())
        return complain(pathText(path)
                   + ": not a valid LZFSE stream: " + std::string(vesko::codec::describe(content.error))),
               kCheckFailed;
    if (!writeAll(STDOUT_FILENO, content.bytes))
        return complain(std::string("standard output: ") + std::strerror(errno)), kBadInput;
    return kOk;
}

// Goes on after a bad entry and counts the problems, so one run shows them all. Trouble with the
// scene itself, a walk that fails or a file that cannot be read, ends the run at once with its own
// status, since the comparison could not be completed.
int verify(const fs::path& packs, const std::optional<fs::path>& scene)
{
    if (!isFolder(packs))
        return complain(pathText(packs) + ": not a folder"), kBadInput;
    if (scene && !isFolder(*scene))
        return complain(pathText(*scene) + ": not a folder"), kBadInput;
    std::optional<std::vector<std::string>> entries = listFolder(packs);
    if (!entries)
        return kBadInput;

    std::size_t problems = 0;
    auto problem = [&](const std::string& text) {
        complain(text);
        ++problems;
    };
    // Only the digest of each decoded pack is kept, so that a folder of large packs is checked in
    // the memory of one.
    std::map<std::string, vesko::digest::Sha256Digest> decoded;
    for (const std::string& entry : *entries) {
        fs::path path = packs / entry;
        // Stricter than pack, which leaves foreign files in place without failing: here a stray
        // name is a problem and leads to status 1.
        if (!PackStore::isPackName(entry)) {
            problem(pathText(path) + ": not a pack file name");
            continue;
        }
        vesko::FileReadFailure failure;
        std::optional<Bytes> stream = vesko::readWholeFile(path, vesko::content::kMaxPackFileBytes, &failure);
        if (!stream) {
            problem(pathText(path) + ": cannot read: " + describe(failure));
            continue;
        }
        vesko::codec::Decoded content
            = vesko::codec::lzfseDecode(*stream, vesko::content::kMaxPackContentBytes);
        if (!content.ok()) {
            problem(pathText(path)
                + ": not a valid LZFSE stream: " + std::string(vesko::codec::describe(content.error)));
            continue;
        }
        // Only packs that decoded get an entry, so a name missing from this map may still be in
        // the folder.
        decoded.emplace(entry, vesko::digest::sha256(content.bytes));
    }

    if (scene) {
        std::optional<fs::path> skip;
        if (isFolder(packs))
            skip = packs;
        SceneWalk walk(*scene, skip);
        auto listed = walk.files();
        if (const SceneProblem* refusal = std::get_if<SceneProblem>(&listed))
            return statusOf(*refusal);
        std::set<std::string> expected;
        for (const SceneFile& file : std::get<std::vector<SceneFile>>(listed)) {
            std::string name = PackStore::packName(file.relativePath);
            expected.insert(name);
            vesko::FileReadFailure failure;
            std::optional<Bytes> content = readSceneFile(walk.root(), file, &failure);
            if (!content)
                return complain(pathText(file.path) + ": cannot read: " + describe(failure)), kBadInput;
            auto found = decoded.find(name);
            // Looked up in the folder listing and not in `decoded`: a pack that is there but did
            // not decode was already reported above and must not be called missing as well.
            bool present = std::find(entries->begin(), entries->end(), name) != entries->end();
            if (!present)
                problem(file.relativePath + ": no pack (" + name + ")");
            else if (found != decoded.end() && found->second != vesko::digest::sha256(*content))
                problem(file.relativePath + ": the pack " + name + " holds other bytes than the file");
        }
        for (const std::string& entry : *entries) {
            // Names that are not pack names were already counted in the first loop, so they are
            // passed over here.
            if (PackStore::isPackName(entry) && !expected.contains(entry))
                problem(pathText(packs / entry) + ": orphaned pack (no file of the scene has this name)");
        }
    }
    if (problems) {
        std::cout << problems << (problems == 1 ? " problem" : " problems") << " in " << entries->size()
                  << " entries\n";
        return kCheckFailed;
    }
    // Reached only without problems, when each entry of the folder has decoded, so this count is
    // the number of entries.
    std::cout << "verified " << decoded.size() << (decoded.size() == 1 ? " pack" : " packs") << '\n';
    return kOk;
}

int encode(const std::string& in, const std::string& out)
{
    std::string problem;
    std::optional<Bytes> data = readInput(in, kMaxStreamContentBytes, problem);
    if (!data)
        return complain(in + ": cannot read: " + problem), kBadInput;
    // The input has been read to its end before the output is opened, so IN and OUT may name the
    // same file.
    if (!writeOutput(out, vesko::codec::lzfseEncode(*data)))
        return complain(out + ": cannot write: " + std::strerror(errno)), kBadInput;
    return kOk;
}

int decode(const std::string& in, const std::string& out)
{
    std::string problem;
    std::optional<Bytes> stream = readInput(in, kMaxStreamBytes, problem);
    if (!stream)
        return complain(in + ": cannot read: " + problem), kBadInput;
    vesko::codec::Decoded data = vesko::codec::lzfseDecode(*stream, kMaxStreamContentBytes);
    // Checked before the output is touched, so a stream that does not decode leaves an existing
    // OUT as it was.
    if (!data.ok())
        return complain(
                   in + ": not a valid LZFSE stream: " + std::string(vesko::codec::describe(data.error))),
               kCheckFailed;
    if (!writeOutput(out, data.bytes))
        return complain(out + ": cannot write: " + std::strerror(errno)), kBadInput;
    return kOk;
}

// ---------------------------------------------------------------------------------------------
// Installed scenes

// Whether `path` is a folder itself, not a link to one.
bool isOwnFolder(const fs::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Everything is built and checked in a staging folder beside the target, and the installed scene
// changes only in the rename at the end. Checks that need no staging come first. Once the staging
// folder exists, each failing return has to call discard.
int install(const fs::path& scene, const fs::path& scenes)
{
    if (!isFolder(scene))
        return complain(pathText(scene) + ": not a folder"), kBadInput;
    vesko::FileReadFailure failure;
    std::optional<Bytes> json
        = vesko::readWholeFile(scene / "scene.json", vesko::content::kMaxSceneDescriptionBytes, &failure);
    if (!json)
        return complain(pathText(scene / "scene.json") + ": cannot read: " + describe(failure)), kBadInput;
    auto parsed = vesko::content::parseSceneDescription(
        std::string_view(reinterpret_cast<const char*>(json->data()), json->size()));
    // The parser returns either a description or a text saying why there is none. Content that is
    // refused gives status 1, where a file that cannot be read gave 2.
    if (const std::string* why = std::get_if<std::string>(&parsed))
        return complain(pathText(scene / "scene.json") + ": refused: " + *why), kCheckFailed;
    const vesko::content::SceneDescription& description = std::get<vesko::content::SceneDescription>(parsed);
    if (description.name == vesko::content::kBundledSceneName)
        return complain(pathText(scene / "scene.json") + ": refused: the name " + description.name
                   + " is the bundled scene's; give the scene a name of its own"),
               kCheckFailed;
    // A scene whose entry is a web page needs no page of its own.
    struct stat entry { };
    // stat follows links, so an index.html that is a link passes here; the walk below decides
    // whether the place it leads to is allowed.
    if (!description.page && (::stat((scene / "index.html").c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)))
        return complain(pathText(scene) + ": refused: it has no index.html"), kCheckFailed;

    std::error_code error;
    // Has to come before create_directories, which is content with a link that leads to an
    // existing folder.
    if (fs::is_symlink(fs::symlink_status(scenes, error)))
        return complain(pathText(scenes)
                   + ": refused: it is a link, not a folder of its own; scenes are "
                     "installed only into a folder that is one"),
               kBadInput;
    fs::create_directories(scenes, error);
    if (error || !isOwnFolder(scenes))
        return complain(
                   pathText(scenes) + ": cannot create the folder" + (error ? ": " + error.message() : "")),
               kBadInput;
    const fs::path target = scenes / description.name;
    // symlink_status also sees a link that leads nowhere, so such a link under the scene's name
    // counts as something standing there and is left alone.
    if (fs::exists(fs::symlink_status(target)) && !isOwnFolder(target))
        return complain(pathText(target) + ": refused: something that is not a scene's folder stands there"),
               kBadInput;
    // Packed beside its place, so that the new folder takes the old one's place in one rename.
    std::string pattern = (scenes / ("." + description.name + ".new-XXXXXX")).string();
    // mkdtemp fills in the X's and creates the folder with mode 0700. The renames keep that mode,
    // so an installed scene's folder is open to its owner only.
    if (!::mkdtemp(pattern.data()))
        return complain(pathText(scenes) + ": cannot make a folder: " + std::strerror(errno)), kBadInput;
    const fs::path staged = pattern;
    // The returns below call complain before discard, because remove_all may change the errno that
    // the message prints. The result of the removal is not looked at, so the error that led here
    // stays the one reported.
    auto discard = [&] { fs::remove_all(staged, error); };

    SceneWalk walk(scene, std::nullopt);
    auto listed = walk.files();
    if (const SceneProblem* problem = std::get_if<SceneProblem>(&listed))
        return discard(), statusOf(*problem);
    const std::vector<SceneFile>* files = &std::get<std::vector<SceneFile>>(listed);
    std::uintmax_t bytes = 0;
    for (const SceneFile& file : *files) {
        std::optional<Bytes> content = readSceneFile(walk.root(), file, &failure);
        if (!content)
            return complain(pathText(file.path) + ": cannot read: " + describe(failure)), discard(),
                   kBadInput;
        // The scene's name is part of the path that gets hashed into or otherwise turned into the
        // pack name: ovix/index.html of the scene clock is named as "clock/ovix/index.html". The
        // pack command uses the path without that prefix, so its folders do not match installed
        // ones.
        const std::string served = description.name + "/" + file.relativePath;
        const fs::path pack = staged / PackStore::packName(served);
        if (!writeFileAtomically(pack, vesko::codec::lzfseEncode(*content)))
            return complain(pathText(pack) + ": cannot write: " + std::strerror(errno)), discard(), kBadInput;
        // What is installed is what was checked: each pack read back and decoded.
        std::optional<Bytes> back = vesko::content::readPackFile(pack);
        // Compares all bytes with what was read from the scene, so an error in encoding or writing
        // is found while the staging folder can still be thrown away.
        if (!back || *back != *content)
            return complain(file.relativePath + ": refused: its pack does not decode to the file"), discard(),
                   kCheckFailed;
        bytes += content->size();
    }
    // Reads the description back through the function that list uses, so a scene that list would
    // call unusable is not put in place.
    if (!std::holds_alternative<vesko::content::SceneDescription>(
            vesko::content::readInstalledDescription(staged, description.name)))
        return complain(pathText(scene) + ": refused: its packed scene.json does not read back"), discard(),
               kCheckFailed;

    // Decided just before the rename, because the two cases need opposite flags: an exchange needs
    // both names to exist, a first install needs the target to be free.
    const bool replacing = isOwnFolder(target);
    if (replacing) {
        // Swaps the two names in one step, so there is no moment at which the scene is missing. If
        // it fails, the old scene is untouched and the staging folder is dropped.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            return complain(pathText(target) + ": cannot replace: " + std::strerror(errno)), discard(),
                   kBadInput;
        // After the exchange the staging name stands for the old folder, so the same cleanup now
        // deletes that. The new scene is already in place, so the outcome of this removal does not
        // affect the status.
        discard(); // now the previous version
    } else if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // RENAME_NOREPLACE makes the rename fail when something has appeared at the target since
        // the check above, instead of writing over it.
        return complain(pathText(target) + ": cannot install: " + std::strerror(errno)), discard(), kBadInput;
    }
    std::cout << (replacing ? "replaced " : "installed ") << description.name << " (" << description.title
              << "): " << files->size() << (files->size() == 1 ? " file, " : " files, ") << bytes
              << " bytes, in " << pathText(target) << '\n';
    return kOk;
}

int list(const fs::path& scenes)
{
    // A missing folder is an empty list and not an error, as it is before the first install.
    // symlink_status lets a dangling link go on to the message below rather than pass for nothing
    // installed.
    if (!fs::exists(fs::symlink_status(scenes)))
        return kOk; // nothing installed yet
    if (!isOwnFolder(scenes))
        return complain(pathText(scenes)
                   + (fs::is_symlink(fs::symlink_status(scenes)) ? ": a link, not a folder of its own"
                                                                 : ": not a folder")),
               kBadInput;
    std::optional<std::vector<std::string>> entries = listFolder(scenes);
    if (!entries)
        return kBadInput;
    for (const std::string& name : *entries) {
        // Staging folders left by an interrupted install begin with a dot, such as ".clock.new-"
        // and six more characters, and so do not show up as scenes.
        if (name.starts_with(".") || !isOwnFolder(scenes / name))
            continue; // a scene being installed, or not a scene
        auto described = vesko::content::readInstalledDescription(scenes / name, name);
        // A scene that cannot be used still gets a line, with the reason in place of the title,
        // and the status stays 0: listing it is not a failed check.
        if (const auto* description = std::get_if<vesko::content::SceneDescription>(&described))
            std::cout << name << '\t' << description->title << '\n';
        else
            std::cout << name << "\t(cannot be used: " << std::get<std::string>(described) << ")\n";
    }
    return kOk;
}

int remove(const fs::path& scenes, const std::string& name)
{
    // Judged before the name is joined to the scenes folder, because the result is deleted with
    // all it holds. The dot test turns away "." and ".." as well as the staging folders of
    // install.
    if (!vesko::isPathComponent(name) || name.starts_with("."))
        return complain("\"" + name + "\" is no scene's name"), kBadInput;
    const fs::path target = scenes / name;
    // Does not follow links, so a link standing under the name is reported as no scene and left
    // where it is.
    if (!isOwnFolder(target))
        return complain("no scene named \"" + name + "\" is installed in " + pathText(scenes)), kBadInput;
    std::error_code error;
    fs::remove_all(target, error); // never follows a link inside
    if (error)
        return complain(pathText(target) + ": cannot remove: " + error.message()), kBadInput;
    std::cout << "removed " << name << '\n';
    return kOk;
}

// Picks the command by the first argument and checks the number of the others before calling it,
// so the command functions can take their arguments as given.
int run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usageError("no command given");
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return kOk;
    }
    if (command == "pack") {
        // Removes each occurrence, so the option may stand before, between or after the folders. A
        // folder really called --prune has to be given as ./--prune.
        bool prune = std::erase(args, "--prune") > 0;
        if (args.size() != 2)
            return usageError("pack takes SCENE_DIR and NIMBRELS_DIR");
        return pack(args[0], args[1], prune);
    }
    if (command == "name") {
        if (args.size() != 1)
            return usageError("name takes one RELPATH");
        return name(args[0]);
    }
    if (command == "cat") {
        if (args.size() != 2)
            return usageError("cat takes NIMBRELS_DIR and RELPATH");
        return cat(args[0], args[1]);
    }
    if (command == "verify") {
        if (args.size() != 1 && args.size() != 2)
            return usageError("verify takes NIMBRELS_DIR and optionally SCENE_DIR");
        return verify(args[0], args.size() == 2 ? std::optional<fs::path>(args[1]) : std::nullopt);
    }
    if (command == "install" || command == "list" || command == "remove") {
        std::optional<fs::path> scenes;
        // Takes the option and its value out wherever they stand, so that the rest can be counted
        // like plain arguments. If it is given twice, the later folder wins.
        for (auto it = args.begin(); it != args.end();) {
            if (*it != "--scenes") {
                ++it;
                continue;
            }
            if (std::next(it) == args.end())
                return usageError("--scenes takes a folder");
            scenes = *std::next(it);
            // Erases the pair and goes on at what followed it, which is why this path has no ++it:
            // from "--scenes", "d", "x" the list becomes just "x" and the iterator points at it.
            it = args.erase(it, std::next(it, 2));
        }
        // The environment is asked only when no folder was given, so --scenes works without HOME
        // and XDG_DATA_HOME.
        if (!scenes)
            scenes = vesko::installedScenesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (!scenes)
            return usageError("no HOME or XDG_DATA_HOME names a data folder; give --scenes DIR");
        // The counts here no longer include --scenes and its value, which the loop above took out.
        if (command == "install")
            return args.size() == 1 ? install(args[0], *scenes) : usageError("install takes SCENE_DIR");
        if (command == "list")
            return args.empty() ? list(*scenes) : usageError("list takes no more arguments");
        return args.size() == 1 ? remove(*scenes, args[0]) : usageError("remove takes NAME");
    }
    if (command == "encode" || command == "decode") {
        if (args.size() != 2)
            return usageError(command + " takes IN and OUT");
        return command == "encode" ? encode(args[0], args[1]) : decode(args[0], args[1]);
    }
    return usageError("unknown command \"" + command + "\"");
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing raised below (out of memory included) may end the run without a word.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // This handler must stay ahead of the one for std::exception, the base class of
        // std::bad_alloc, or it would not be reached.
        complain("out of memory");
    } catch (const std::exception& error) {
        complain(error.what());
    } catch (...) {
        complain("unexpected failure");
    }
    // Reached only after an exception; it gives status 2, so a run that broke off is not mistaken
    // for a failed check.
    return kBadInput;
}
