// The update installer's work that needs no main loop: signatures, unpacking and what an
// unpacked bundle says of itself.
#include "platform/linux/update_files.h"
#include "platform/linux/info_plist.h"
#include "platform/value_read.h"

#include "codec/lzfse.h"
#include "util/openssl_owners.h"
#include "util/path_component.h"
#include "util/posix_file.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesko::platform::os {

namespace {
    // Bounds on what an archive or bundle can make this code process. The Info.plist bound equals
    // kInfoPlistLimit, so a file that passes the read also passes the parser's size check.
    constexpr std::size_t kMaxEntries = 100000;
    constexpr std::uint64_t kMaxInfoPlistBytes = 1024 * 1024;
    constexpr std::uint64_t kMaxPackBytes = 256ull * 1024 * 1024;

    struct ReadArchiveFree {
        void operator()(struct archive* archive) const { archive_read_free(archive); }
    };

    // Calls `visit` with each component of `path` between slashes, empty ones included, until it
    // answers false; whether it never did.
    template <typename Visit> bool eachComponent(std::string_view path, Visit visit)
    {
        // "a//b" visits "a", "" and "b", and "a/" visits "a" and "". Callers therefore deal with
        // empty components themselves.
        std::size_t at = 0;
        while (true) {
            const std::size_t slash = path.find('/', at);
            if (!visit(
                    path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at)))
                return false;
            if (slash == std::string_view::npos)
                return true;
            at = slash + 1;
        }
    }

    // The archive's path split into its components, with "." components dropped; none when it is
    // absolute, empty or holds "..".
    std::optional<std::vector<std::string>> safeComponents(std::string_view path)
    {
        if (path.empty() || path.front() == '/')
            return std::nullopt;
        std::vector<std::string> parts;
        // "./App//Contents/" becomes App and Contents. A ".." is refused even where the path would
        // stay inside, as in "a/../b". A path made of nothing but "." and slashes leaves no parts
        // and is refused too, so callers may use front() and back() freely.
        const bool inside = eachComponent(path, [&parts](std::string_view part) {
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                parts.emplace_back(part);
            return true;
        });
        if (!inside || parts.empty())
            return std::nullopt;
        return parts;
    }

    // Gives the one spelling under which links are stored and looked up: no leading slash and no
    // "." or empty components. Keys built any other way would be missed by resolve.
    std::string joined(const std::vector<std::string>& parts)
    {
        std::string path;
        for (const std::string& part : parts)
            path += (path.empty() ? "" : "/") + part;
        return path;
    }

    // Whether the link at `at` (its components) with `target` resolves inside its top-level
    // folder, following the links of `links` (each path to its target) wherever the walk reaches
    // one, as the kernel would: a link may lead out through another that only a later entry
    // made, so each is judged against the finished tree. A walk through more links than the
    // kernel follows (40) goes round in a circle.
    enum class Resolution { inside, outside, circle };
    Resolution resolve(const std::map<std::string, std::string>& links, const std::vector<std::string>& at,
        std::string_view target)
    {
        constexpr int kMostLinks = 40;
        // The walk starts in the folder that holds the link, so `at` must not be empty. For a link
        // A/b/c to "../d" it starts at A/b, steps up to A and ends inside at A/d. With "../../d"
        // the second step up finds one component left and is outside.
        std::vector<std::string> path(at.begin(), at.end() - 1);
        std::vector<std::string> todo; // components still to walk, the next last
        auto push = [&todo](std::string_view text) {
            std::vector<std::string> parts;
            eachComponent(text, [&parts](std::string_view part) {
                parts.emplace_back(part);
                return true;
            });
            // Added in reverse, because the walk takes from the back: the first component of the
            // target must come off first, ahead of whatever was still waiting.
            todo.insert(todo.end(), parts.rbegin(), parts.rend());
        };
        if (target.empty() || target.front() == '/')
            return Resolution::outside;
        push(target);
        int followed = 0;
        while (!todo.empty()) {
            std::string part = std::move(todo.back());
            todo.pop_back();
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                // The last remaining component is the top-level folder itself, and stepping out of
                // it is already outside, even if the rest of the target would lead back in.
                if (path.size() <= 1)
                    return Resolution::outside;
                path.pop_back();
                continue;
            }
            path.push_back(std::move(part));
            auto link = links.find(joined(path));
            if (link == links.end())
                continue;
            if (++followed > kMostLinks)
                return Resolution::circle;
            if (link->second.empty() || link->second.front() == '/')
                return Resolution::outside;
            // The link's own name gives way to its target, which is relative to the folder holding
            // the link. The rest of the walk then continues from where the target leads.
            path.pop_back();
            push(link->second);
        }
        // The disk is not consulted, so a target that does not exist counts as inside as long as
        // its path stays there.
        return Resolution::inside;
    }
} // namespace

// Both texts are base64: the key must decode to the 32 raw bytes of an Ed25519 public key and the
// signature to 64 bytes. Anything that fails to decode, has another length or cannot be set up in
// OpenSSL counts as no match.
bool ed25519SignatureMatches(
    std::string_view data, const std::string& signature, const std::string& publicKey)
{
    std::optional<std::string> key = decodeBase64(publicKey);
    std::optional<std::string> sig = decodeBase64(signature);
    if (!key || key->size() != 32 || !sig || sig->size() != 64)
        return false;
    EvpKey pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()), key->size()));
    EvpDigest context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing. For the same reason the data is
    // verified in one call and has to be in memory whole.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Compared with 1 because a failure may be 0 or a negative number, and a negative one would
    // pass as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
               reinterpret_cast<const unsigned char*>(data.data()), data.size())
        == 1;
}

namespace {
    // Unpacking makes the folders it needs; inspecting uses `fail`, so that looking at a bundle
    // does not change it.
    enum class Missing { make, fail };

    // The folder the first `count` of `parts` name below `root`, walked one component at a time
    // without following a link, each missing one made where asked; -1 when a component is
    // missing (and not made) or anything but a folder.
    FileDescriptor openFolder(
        int root, const std::vector<std::string>& parts, std::size_t count, Missing missing)
    {
        // A duplicate, so that the result can be closed without closing the caller's root, even
        // when `count` is 0. A root of -1 makes the duplication fail and comes back as -1, which
        // lets calls be chained and checked once at the end.
        FileDescriptor folder(fcntl(root, F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; i < count && folder.get() >= 0; ++i) {
            if (missing == Missing::make && mkdirat(folder.get(), parts[i].c_str(), 0700) != 0
                && errno != EEXIST)
                return FileDescriptor(-1);
            // An existing name passed mkdirat with EEXIST whatever it is; this open decides
            // whether it is a real folder. A link or a file gives -1, which ends the loop.
            folder = FileDescriptor(
                openat(folder.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return folder;
    }

    FileDescriptor folderBeneath(int root, const std::vector<std::string>& parts)
    {
        return openFolder(root, parts, parts.size(), Missing::fail);
    }
} // namespace

namespace {
    // libarchive's description of its last error; it has none for some failures.
    std::string errorOf(struct archive* in)
    {
        const char* text = archive_error_string(in);
        return text ? text : "no reason given";
    }

    UnpackResult refused(std::string why)
    {
        UnpackResult result;
        result.detail = std::move(why);
        return result;
    }

    // A reader of tar and zip archives in any common compression; null without memory.
    std::unique_ptr<struct archive, ReadArchiveFree> newArchiveReader()
    {
        std::unique_ptr<struct archive, ReadArchiveFree> in(archive_read_new());
        if (in) {
            archive_read_support_filter_all(in.get());
            archive_read_support_format_tar(in.get());
            archive_read_support_format_zip(in.get());
        }
        return in;
    }

    // Unpacks the entries of the open archive `in` into `folder`.
    UnpackResult unpackEntries(
        struct archive* in, const std::filesystem::path& folder, std::uint64_t maxBytes, std::stop_token stop)
    {
        // The folder must exist already. Everything below is made relative to this descriptor, so
        // renaming the folder meanwhile does not redirect the writes.
        FileDescriptor root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (root.get() < 0)
            return refused(std::string("its folder cannot be opened (") + std::strerror(errno) + ")");
        // State for the whole archive: the distinct first components, each link made with its
        // target, and the content bytes written so far across all files.
        std::set<std::string> topLevel;
        std::map<std::string, std::string> links;
        std::uint64_t written = 0;
        std::size_t entries = 0;
        struct archive_entry* entry = nullptr;
        while (true) {
            int status = archive_read_next_header(in, &entry);
            if (status == ARCHIVE_EOF)
                break;
            // A stop is noticed between entries. What was unpacked until then stays in the folder,
            // as it does after any other refusal, and is the caller's to remove.
            if (stop.stop_requested())
                return refused("it was stopped");
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                return refused(std::string("it is damaged (") + errorOf(in) + ")");
            if (++entries > kMaxEntries)
                return refused("it holds more entries than a bundle can");
            // libarchive may have no name to give; the empty path is then refused by
            // safeComponents.
            const char* rawPath = archive_entry_pathname(entry);
            const std::string path = rawPath ? rawPath : "";
            std::optional<std::vector<std::string>> parts = safeComponents(path);
            if (!parts)
                return refused("the entry " + path + " leaves the folder");
            const mode_t type = archive_entry_filetype(entry);
            // Tested before the type, as a hard link names an existing file by a second path that
            // none of the checks below look at.
            if (archive_entry_hardlink(entry))
                return refused("the entry " + path + " is a hard link");
            const char* target = type == AE_IFLNK ? archive_entry_symlink(entry) : nullptr;
            // A link needs at least two components, so a top-level folder is never itself a link.
            // A circle is let through here and refused by the loop after the last entry.
            if (type == AE_IFLNK) {
                // Judged at once by the links made so far, and again below by all of them.
                if (!target || parts->size() < 2 || resolve(links, *parts, target) == Resolution::outside)
                    return refused("the link " + path + " points outside the bundle");
            } else if (type != AE_IFREG && type != AE_IFDIR) {
                return refused("the entry " + path + " is a device or other special file");
            }
            if (type == AE_IFREG) {
                const la_int64_t size = archive_entry_size(entry);
                // The declared size is checked before anything is made: with a limit of 100 and 70
                // written, an entry declaring 40 is refused. Since the declaration may be wrong,
                // the bytes that really arrive are counted again below.
                if (size < 0 || written + static_cast<std::uint64_t>(size) > maxBytes)
                    return refused("its content is larger than an update can be");
            }
            topLevel.insert(parts->front());
            const bool isFolder = type == AE_IFDIR;
            // For a folder entry this is the folder itself, for the others the one around it:
            // App/Contents/x opens App/Contents. Folders made on the way have mode 0700 until an
            // entry of their own sets another.
            FileDescriptor parent
                = openFolder(root.get(), *parts, isFolder ? parts->size() : parts->size() - 1, Missing::make);
            if (parent.get() < 0)
                return refused("the entry " + path + " could not be written (" + std::strerror(errno) + ")");
            const char* name = parts->back().c_str();
            // Owner access always; group and others may read and run; never set-id bits.
            const mode_t mode = (archive_entry_perm(entry) & 0755) | (isFolder ? 0700 : 0600);
            if (isFolder) {
                // Set explicitly because the folder may exist already from an earlier entry's
                // path, and because mkdirat's mode is subject to the umask. An archived 0777 or
                // 0555 both become 0755.
                fchmod(parent.get(), mode);
                continue;
            }
            if (type == AE_IFLNK) {
                // Fails if the name is taken, so a link cannot replace an earlier entry.
                if (symlinkat(target, parent.get(), name) != 0)
                    return refused(
                        "the link " + path + " could not be written (" + std::strerror(errno) + ")");
                links[joined(*parts)] = target;
                continue;
            }
            // O_EXCL makes a second entry of the same path fail the whole archive instead of
            // overwriting the first.
            FileDescriptor file(
                openat(parent.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (file.get() < 0)
                return refused("the entry " + path + " could not be written (" + std::strerror(errno) + ")");
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while (true) {
                int read = archive_read_data_block(in, &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                // Stricter than for headers: a mere warning about the data is refused as well.
                if (read != ARCHIVE_OK)
                    return refused(std::string("it is damaged (") + errorOf(in) + ")");
                written += size;
                if (written > maxBytes)
                    return refused("its content is larger than an update can be");
                // A block may start past the end of what was written: the gap is a hole of the file.
                if (lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0
                    || !writeAll(file.get(), { static_cast<const std::uint8_t*>(block), size }))
                    return refused(
                        "the entry " + path + " could not be written (" + std::strerror(errno) + ")");
            }
        }
        // Every link is judged again now that all are known. Take A/p/q/l to "d/../../x", which
        // ends at A/p/x while d is unknown. A later link A/p/q/d to "../.." is inside by itself,
        // since it leads to A, but through it l steps above A and is refused here.
        for (const auto& [at, target] : links) {
            std::optional<std::vector<std::string>> parts = safeComponents(at);
            const Resolution resolution = parts ? resolve(links, *parts, target) : Resolution::outside;
            if (resolution == Resolution::outside)
                return refused("the link " + at + " points outside the bundle");
            if (resolution == Resolution::circle)
                return refused("the link " + at + " leads round in a circle");
        }
        // One flush of the file system for the whole tree, rather than one per file: what is
        // exchanged into place is on the disk.
        if (syncfs(root.get()) != 0)
            return refused(std::string("it could not be written (") + std::strerror(errno) + ")");
        UnpackResult result;
        result.ok = true;
        // Sorted and without duplicates, as the set holds them.
        result.topLevel.assign(topLevel.begin(), topLevel.end());
        return result;
    }
} // namespace

UnpackResult unpackBundleArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
    std::uint64_t maxBytes, std::stop_token stop)
{
    std::unique_ptr<struct archive, ReadArchiveFree> in = newArchiveReader();
    if (!in)
        return refused("no memory");
    // O_NONBLOCK keeps the open from waiting on a FIFO, which fstat then refuses. The check is
    // made on the open descriptor, so the file checked is the file read.
    FileDescriptor source(open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info { };
    if (source.get() < 0 || fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return refused("it is not a regular file");
    // archive_read_open_fd does not close the descriptor.
    if (archive_read_open_fd(in.get(), source.get(), 64 * 1024) != ARCHIVE_OK)
        return refused(std::string("it is not an archive (") + errorOf(in.get()) + ")");
    return unpackEntries(in.get(), folder, maxBytes, std::move(stop));
}

// libarchive reads straight from the caller's memory, which must stay unchanged until this
// returns; nothing refers to it afterwards.
UnpackResult unpackBundleArchiveBytes(std::string_view archive, const std::filesystem::path& folder,
    std::uint64_t maxBytes, std::stop_token stop)
{
    std::unique_ptr<struct archive, ReadArchiveFree> in = newArchiveReader();
    if (!in)
        return refused("no memory");
    if (archive_read_open_memory(in.get(), archive.data(), archive.size()) != ARCHIVE_OK)
        return refused(std::string("it is not an archive (") + errorOf(in.get()) + ")");
    return unpackEntries(in.get(), folder, maxBytes, std::move(stop));
}

BundleFacts inspectBundleFolder(const std::filesystem::path& bundle, std::stop_token stop)
{
    // Everything is reached from the bundle's folder without following a link, so that what is
    // checked is the bundle's own and what starts is what was checked.
    BundleFacts facts;
    // A failure here is not tested at once: -1 passes through folderBeneath and shows up as
    // `contents` being -1, which leaves the plist unread.
    FileDescriptor root(open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FileDescriptor contents = folderBeneath(root.get(), { "Contents" });
    std::optional<std::string> plist;
    if (contents.get() >= 0)
        plist = readWholeFileAt<std::string>(
            contents.get(), "Info.plist", kMaxInfoPlistBytes, nullptr, FinalLink::refuse);
    // Without a readable Info.plist the facts go back as they started, and neither the executable
    // nor the packs are looked at.
    if (!plist)
        return facts;
    std::variant<InfoDictionary, std::string> parsed = parseInfoPlist(*plist);
    const InfoDictionary* info = std::get_if<InfoDictionary>(&parsed);
    if (!info)
        return facts;
    facts.identifier = valueAt<std::string>(*info, "CFBundleIdentifier");
    facts.shortVersion = valueAt<std::string>(*info, "CFBundleShortVersionString");
    const std::string executable = bundleExecutableName(*info);
    struct stat status { };
    FileDescriptor programs = folderBeneath(contents.get(), { "Linux" });
    // The tests run in this order because `status` is filled in by a successful fstatat. With
    // AT_SYMLINK_NOFOLLOW a link is seen as a link and fails S_ISREG, and the owner must have the
    // execute bit.
    facts.hasExecutable = isPathComponent(executable) && programs.get() >= 0
        && fstatat(programs.get(), executable.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR);

    FileDescriptor packs = folderBeneath(contents.get(), { "Resources", "nimbrels" });
    // fdopendir takes over the descriptor it is given and closedir closes it. Listing works on a
    // duplicate, so that `packs` stays open for reading the files by name.
    const int listed = packs.get() >= 0 ? fcntl(packs.get(), F_DUPFD_CLOEXEC, 0) : -1;
    DIR* folder = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!folder) {
        // The duplicate still belongs to this function when fdopendir has failed. A folder that is
        // missing or cannot be listed is reported under its own name.
        if (listed >= 0)
            close(listed);
        facts.badPack = "nimbrels";
        return facts;
    }
    while (struct dirent* item = readdir(folder)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        // Stopping leaves badPack untouched, just as a completed pass without failures does; the
        // caller has the token to tell the two apart.
        if (stop.stop_requested())
            break;
        std::optional<std::string> bytes
            = readWholeFileAt<std::string>(packs.get(), name, kMaxPackBytes, nullptr, FinalLink::refuse);
        std::span<const std::uint8_t> stream;
        if (bytes)
            stream = { reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size() };
        // Each pack is decoded in full and the output dropped, as a way to find damage. A
        // subfolder or a link cannot be read as a regular file here and counts as bad too. The
        // first failure ends the search.
        if (!bytes || !codec::lzfseDecode(stream).ok()) {
            facts.badPack = name;
            break;
        }
    }
    closedir(folder);
    return facts;
}

} // namespace vesko::platform::os

namespace vesko::platform::os {

namespace {
    constexpr std::size_t kMaxProcFileBytes = 4096;

    // Decimal digits only (no sign, no blanks), within 64 bits.
    std::optional<std::uint64_t> number(std::string_view text)
    {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // 18446744073709551616, one past the largest 64-bit value, is refused as out of range, and
        // "12x" because the digits end early.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    bool isBootId(std::string_view text)
    {
        // The permitted characters exclude the space and "=", so an accepted identifier cannot
        // upset the "key=value" text that describeProcessMark writes.
        return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
        });
    }
} // namespace

// A pid alone can be given to another process later. The start time tells two holders of a pid
// apart within one boot, and the boot identifier does so across restarts, where start times count
// from zero again.
std::optional<ProcessMark> processMarkOf(std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::optional<std::string> stat
        = readWholeFile<std::string>("/proc/" + std::to_string(pid) + "/stat", kMaxProcFileBytes);
    std::optional<std::string> boot
        = readWholeFile<std::string>("/proc/sys/kernel/random/boot_id", kMaxProcFileBytes);
    // A process that has ended has no stat file and so gets no mark.
    if (!stat || !boot)
        return std::nullopt;
    // The name in parentheses may hold anything, a space or a parenthesis included: the fields
    // that count come after its last closing parenthesis. The start time is field 22, the 20th
    // after the name.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    std::optional<std::uint64_t> start;
    // For "7 (a) b) S 1 ..." the rest begins after the last parenthesis, so index 0 is "S", field
    // 3 of the line, and index 19 is field 22.
    for (int field = 0; field < 20; ++field) {
        const std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(begin);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (field == 19)
            start = number(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // The kernel ends the identifier with a newline, which isBootId would refuse.
    while (!boot->empty() && (boot->back() == '\n' || boot->back() == ' '))
        boot->pop_back();
    if (!start || !isBootId(*boot))
        return std::nullopt;
    return ProcessMark { pid, *start, *boot };
}

std::string describeProcessMark(const ProcessMark& mark)
{
    // parseProcessMark reads this form back, so the keys and separators of the two must change
    // together.
    return "pid=" + std::to_string(mark.pid) + " start=" + std::to_string(mark.startTicks)
        + " boot=" + mark.bootId + "\n";
}

std::optional<ProcessMark> parseProcessMark(std::string_view text)
{
    // The newline is written last, so its absence shows a text that was cut short. Otherwise a
    // boot identifier missing its final characters would still look valid.
    if (!text.ends_with('\n'))
        return std::nullopt;
    text.remove_suffix(1);
    ProcessMark mark;
    // One bit per key: 1 for pid, 2 for start, 4 for boot. The order of the fields is free, but
    // all three are required: pid and boot alone give 5 and are refused.
    int seen = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view field = text.substr(0, end);
        // Drops the field and the one space after it. Two spaces in a row leave an empty field,
        // which has no "=" and is refused.
        text.remove_prefix(end == text.size() ? end : end + 1);
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        if (key == "pid" && !(seen & 1)) {
            std::optional<std::uint64_t> pid = number(value);
            // Keeps the value from 1 to 2147483647, so the cast to a signed 32-bit number below
            // cannot change it.
            if (!pid || *pid == 0 || *pid > 0x7fffffff)
                return std::nullopt;
            mark.pid = static_cast<std::int32_t>(*pid);
            seen |= 1;
        } else if (key == "start" && !(seen & 2)) {
            std::optional<std::uint64_t> start = number(value);
            if (!start)
                return std::nullopt;
            mark.startTicks = *start;
            seen |= 2;
        } else if (key == "boot" && !(seen & 4) && isBootId(value)) {
            mark.bootId = std::string(value);
            seen |= 4;
        } else {
            // Takes unknown keys, a malformed boot identifier and any key seen before, since its
            // bit is already set.
            return std::nullopt;
        }
    }
    if (seen != 7)
        return std::nullopt;
    return mark;
}

} // namespace vesko::platform::os
