// vesko-release: signs and publishes a built bundle as an update.
//
//   vesko-release keygen KEY_FILE              a new Ed25519 key (PEM, mode 0600); prints the
//                                              public key for the bundle's SUPublicEDKey
//   vesko-release public-key --key KEY_FILE    prints the public key again
//   vesko-release archive BUNDLE ARCHIVE       a reproducible .tar.gz of the bundle folder
//   vesko-release sign --key KEY_FILE ARCHIVE  prints the archive's base64 Ed25519 signature
//   vesko-release appcast --key KEY_FILE --archive ARCHIVE --url URL --version VERSION
//                 [--title TITLE] FEED        writes FEED, or puts a new item first in it, with the
//                                              archive's length and signature
//
// Exit status: 0 on success, 1 when a file cannot be read or written, 2 on bad usage.

#include "util/base64.h"
#include "util/openssl_owners.h"

#include <archive.h>
#include <archive_entry.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Names the namespace and is compared as plain text. It has to stay identical to kAppcastNamespace
// in updates/appcast.cpp, because parseAppcast finds the version and signature attributes written
// here by this string and not by their prefix.
constexpr const char* kNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

constexpr std::string_view kUsageText = R"(usage:
  vesko-release keygen KEY_FILE
  vesko-release public-key --key KEY_FILE
  vesko-release archive BUNDLE ARCHIVE
  vesko-release sign --key KEY_FILE ARCHIVE
  vesko-release appcast --key KEY_FILE --archive ARCHIVE --url URL --version VERSION [--title TITLE] FEED
)";

using Key = vesko::EvpKey;

// Returns the exit status as well as printing, so a caller can write `return usage();`. failure()
// works the same way for status 1.
int usage()
{
    std::cerr << kUsageText;
    return kUsage;
}

int failure(const std::string& message)
{
    std::cerr << "vesko-release: " << message << '\n';
    return kFailed;
}

// Reads the whole file into memory, since signing and the archive entries both need the bytes in
// one piece. An empty file gives an empty string; none means that it could not be opened or that
// reading broke off.
std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

// Answers null alike for a file that cannot be opened, one that holds no readable PEM private key,
// and a key of another type, so callers have one message for all three. The type check matters
// because publicKeyOf and signatureOf size their buffers for Ed25519.
Key loadKey(const fs::path& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return nullptr;
    Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

// An Ed25519 public key is 32 raw bytes, which become 44 base64 characters. An empty string stands
// for failure.
std::string publicKeyOf(EVP_PKEY* key)
{
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != sizeof raw)
        return {};
    return vesko::encodeBase64({ raw, size });
}

std::optional<std::string> signatureOf(EVP_PKEY* key, const std::string& data)
{
    vesko::EvpDigest context(EVP_MD_CTX_new());
    unsigned char signature[64];
    // `size` goes in as the room in the buffer and comes back as the length written: 64 bytes for
    // Ed25519, or 88 characters in base64.
    size_t size = sizeof signature;
    // The digest argument stays null because Ed25519 hashes internally and refuses a separate
    // digest. It also has no update-by-pieces form in OpenSSL, so the data goes through a single
    // EVP_DigestSign call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1
        || EVP_DigestSign(context.get(), signature, &size,
               reinterpret_cast<const unsigned char*>(data.data()), data.size())
            != 1)
        return std::nullopt;
    return vesko::encodeBase64({ signature, size });
}

// Options of the form --name VALUE, and the words that remain.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> words;
    bool bad = false;
};

// Splits the words after the command without knowing which options that command takes. `sign --key
// k.pem a.tar.gz`, read from index 2, gives options {key: k.pem} and words {a.tar.gz}.
Arguments parse(int argc, char** argv, int from)
{
    Arguments arguments;
    for (int i = from; i < argc; ++i) {
        std::string word = argv[i];
        if (word.starts_with("--")) {
            // An option needs a value, so one that stands last marks the whole line as bad.
            if (i + 1 >= argc) {
                arguments.bad = true;
                break;
            }
            // The next word is taken as the value whatever it looks like, even if it starts with
            // two dashes, and `++i` keeps it from being read again as a word. A repeated option
            // keeps its last value.
            arguments.options[word.substr(2)] = argv[++i];
        } else {
            arguments.words.push_back(word);
        }
    }
    return arguments;
}

int keygen(const fs::path& path)
{
    vesko::EvpKeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        return failure("no key could be made");
    // From here the owner frees the key on every return path.
    Key key(made);
    // Only the owner may read the private key, from the moment the file exists.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the open fail when the path already exists, so an existing key is never
    // overwritten.
    if (fd < 0)
        return failure(path.string() + ": " + std::strerror(errno));
    FILE* file = fdopen(fd, "w");
    bool written = file && PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose stands before `written` in the condition so that the stream is closed even after a
    // failed write. Its result counts too, because buffered bytes may not reach the disk until
    // then.
    written = file && std::fclose(file) == 0 && written;
    // A successful fdopen hands the descriptor to the stream, and fclose closes it. It is closed
    // by hand only when there was no stream, since closing it twice could hit an unrelated file.
    if (!file)
        close(fd);
    if (!written) {
        // Removes the partial file, which would otherwise make the next keygen to the same path
        // fail on O_EXCL.
        unlink(path.c_str());
        return failure(path.string() + ": the key could not be written");
    }
    std::cout << publicKeyOf(key.get()) << '\n';
    return kOk;
}

// Every entry of the bundle, in byte order of their paths, so that the same folder always gives
// the same archive.
int archiveBundle(const fs::path& given, const fs::path& output)
{
    std::error_code error;
    // The last component becomes the top folder in the archive, so the path must end in a name. A
    // path with a trailing slash has an empty filename after normalising and is refused.
    const fs::path bundle = fs::absolute(given, error).lexically_normal();
    if (error || !bundle.has_filename())
        return failure(given.string() + ": not a folder");
    // symlink_status does not follow links, so a link to a folder is refused as the bundle itself.
    if (!fs::is_directory(fs::symlink_status(bundle, error)))
        return failure(bundle.string() + ": not a folder");
    std::vector<fs::path> paths;
    // The iterator does not descend into linked folders; links inside the bundle are stored as
    // links. An error ends the loop and is reported after it, so a partly listed folder is not
    // archived.
    for (auto it = fs::recursive_directory_iterator(bundle, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        paths.push_back(it->path().lexically_relative(bundle.parent_path()));
    if (error)
        return failure(bundle.string() + ": " + error.message());
    // The walk leaves out the bundle folder itself, so it is added here. Being a prefix of all the
    // other paths, it sorts first, and each folder likewise comes before its contents: `A.app`,
    // `A.app/Contents`, `A.app/Contents/Info.plist`.
    paths.push_back(bundle.filename());
    std::sort(paths.begin(), paths.end(),
        [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });

    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // One time for all entries, 0 when the variable is unset, because the files' own times would
    // differ from build to build.
    const std::time_t stamp = epoch ? static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10)) : 0;
    std::unique_ptr<struct archive, decltype(&archive_write_free)> out(
        archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(out.get());
    archive_write_add_filter_gzip(out.get());
    archive_write_set_filter_option(out.get(), "gzip", "timestamp", nullptr); // no time in the header
    if (archive_write_open_filename(out.get(), output.c_str()) != ARCHIVE_OK)
        return failure(output.string() + ": " + archive_error_string(out.get()));
    for (const fs::path& relative : paths) {
        const fs::path source = bundle.parent_path() / relative;
        // lstat describes a link itself and not its target, which the S_ISLNK branch below depends
        // on.
        struct stat info { };
        if (lstat(source.c_str(), &info) != 0)
            return failure(source.string() + ": " + std::strerror(errno));
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(
            entry.get(), (relative.string() + (S_ISDIR(info.st_mode) ? "/" : "")).c_str());
        // Time, owner and, further down, permissions are set to fixed values so that the machine
        // and user that built the bundle leave no mark on the archive.
        archive_entry_set_mtime(entry.get(), stamp, 0);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        std::optional<std::string> content;
        if (S_ISDIR(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
        } else if (S_ISLNK(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), fs::read_symlink(source, error).c_str());
        } else if (S_ISREG(info.st_mode)) {
            content = readFile(source);
            if (!content)
                return failure(source.string() + ": cannot be read");
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // Only the owner's execute bit survives: a file with mode 0700 is stored as 0755 and
            // one with 0600 as 0644.
            archive_entry_set_perm(entry.get(), (info.st_mode & S_IXUSR) ? 0755 : 0644);
            // The size must be known before the header is written. Taking it from the bytes read,
            // not from lstat, keeps header and data in agreement if the file changes in between.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content->size()));
        } else {
            // Sockets, pipes and devices stop the run; leaving them out silently would give an
            // archive that differs from the folder.
            return failure(source.string() + ": neither a file, a folder nor a link");
        }
        if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK
            || (content && archive_write_data(out.get(), content->data(), content->size()) < 0))
            return failure(output.string() + ": " + archive_error_string(out.get()));
    }
    // Closing writes out the remaining compressed data, so a full disk may show up only here. The
    // owner's archive_write_free would also close, but its result is dropped.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return failure(output.string() + ": " + archive_error_string(out.get()));
    return kOk;
}

// The publication date for a feed item. Unlike the archive's time stamp it falls back to the
// current time when SOURCE_DATE_EPOCH is unset. A value of 0 gives `Thu, 01 Jan 1970 00:00:00
// +0000`; day and month names are English because the program never changes the C locale.
std::string rfc822Now()
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    std::time_t now = epoch ? static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10)) : std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

// Checks the options, loads the key and signs the archive before it opens the feed, so a failure
// in those steps leaves the feed as it was.
int appcast(const Arguments& arguments)
{
    for (const char* needed : { "key", "archive", "url", "version" }) {
        if (!arguments.options.count(needed))
            return usage();
    }
    if (arguments.words.size() != 1)
        return usage();
    const fs::path feed = arguments.words[0];
    Key key = loadKey(arguments.options.at("key"));
    if (!key)
        return failure(arguments.options.at("key") + ": not an Ed25519 private key");
    std::optional<std::string> archive = readFile(arguments.options.at("archive"));
    if (!archive)
        return failure(arguments.options.at("archive") + ": cannot be read");
    std::optional<std::string> signature = signatureOf(key.get(), *archive);
    if (!signature)
        return failure("the archive could not be signed");
    const std::string& version = arguments.options.at("version");

    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(nullptr, xmlFreeDoc);
    std::error_code error;
    if (fs::exists(feed, error)) {
        // Dropping blank text nodes lets the formatted save at the end indent the old and new
        // items alike; with them kept, libxml2 would leave mixed-in whitespace unindented.
        document.reset(xmlReadFile(feed.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
        if (!document)
            return failure(feed.string() + ": not XML");
    } else {
        document.reset(xmlNewDoc(BAD_CAST "1.0"));
        xmlNode* rss = xmlNewNode(nullptr, BAD_CAST "rss");
        xmlNewProp(rss, BAD_CAST "version", BAD_CAST "2.0");
        xmlNewNs(rss, BAD_CAST kNamespace, BAD_CAST "sparkle");
        xmlDocSetRootElement(document.get(), rss);
        xmlNode* channel = xmlNewChild(rss, nullptr, BAD_CAST "channel", nullptr);
        xmlNewTextChild(channel, nullptr, BAD_CAST "title", BAD_CAST "Vesko");
    }
    xmlNode* rss = xmlDocGetRootElement(document.get());
    xmlNode* channel = nullptr;
    // A new feed and a loaded one both pass through this search, which takes the first channel
    // element and copes with a document that has no root.
    for (xmlNode* child = rss ? rss->children : nullptr; child && !channel; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST "channel"))
            channel = child;
    }
    if (!rss || !xmlStrEqual(rss->name, BAD_CAST "rss") || !channel)
        return failure(feed.string() + ": not an RSS feed with a channel");
    // Looks the namespace up by its name, so a feed that binds another prefix to it keeps that
    // prefix. It is declared on the root only when missing.
    xmlNs* ns = xmlSearchNsByHref(document.get(), rss, BAD_CAST kNamespace);
    if (!ns)
        ns = xmlNewNs(rss, BAD_CAST kNamespace, BAD_CAST "sparkle");

    xmlNode* item = xmlNewNode(nullptr, BAD_CAST "item");
    const std::string title
        = arguments.options.count("title") ? arguments.options.at("title") : "Vesko " + version;
    // xmlNewTextChild escapes characters such as & in the title, where xmlNewChild would expect
    // its content to be escaped already.
    xmlNewTextChild(item, nullptr, BAD_CAST "title", BAD_CAST title.c_str());
    xmlNewTextChild(item, nullptr, BAD_CAST "pubDate", BAD_CAST rfc822Now().c_str());
    xmlNode* enclosure = xmlNewChild(item, nullptr, BAD_CAST "enclosure", nullptr);
    xmlNewProp(enclosure, BAD_CAST "url", BAD_CAST arguments.options.at("url").c_str());
    // Counts the same bytes that were signed, so length and signature describe one state of the
    // archive.
    xmlNewProp(enclosure, BAD_CAST "length", BAD_CAST std::to_string(archive->size()).c_str());
    xmlNewProp(enclosure, BAD_CAST "type", BAD_CAST "application/octet-stream");
    // Both attributes get the same text. On reading, readItem takes this one as the build version
    // and shortVersionString as the version to compare.
    xmlNewNsProp(enclosure, ns, BAD_CAST "version", BAD_CAST version.c_str());
    xmlNewNsProp(enclosure, ns, BAD_CAST "shortVersionString", BAD_CAST version.c_str());
    xmlNewNsProp(enclosure, ns, BAD_CAST "edSignature", BAD_CAST signature->c_str());
    // The newest release first, after the channel's own elements.
    xmlNode* firstItem = nullptr;
    for (xmlNode* child = channel->children; child && !firstItem; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST "item"))
            firstItem = child;
    }
    // Linking the item into the tree hands it to the document, which frees it with the rest.
    if (firstItem)
        xmlAddPrevSibling(firstItem, item);
    else
        xmlAddChild(channel, item);

    // The new feed is written beside the old one and then renamed over it. Both lie in the same
    // folder, so the rename replaces the feed in one step, and a failed save leaves the old feed
    // in place.
    const fs::path temporary = feed.string() + ".new";
    if (xmlSaveFormatFileEnc(temporary.c_str(), document.get(), "UTF-8", 1) < 0)
        return failure(temporary.string() + ": cannot be written");
    fs::rename(temporary, feed, error);
    if (error)
        return failure(feed.string() + ": " + error.message());
    return kOk;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    Arguments arguments = parse(argc, argv, 2);
    if (arguments.bad)
        return usage();
    if (command == "--help" || command == "help") {
        std::cout << kUsageText;
        return kOk;
    }
    if (command == "keygen")
        return arguments.words.size() == 1 && arguments.options.empty() ? keygen(arguments.words[0])
                                                                        : usage();
    if (command == "archive")
        return arguments.words.size() == 2 ? archiveBundle(arguments.words[0], arguments.words[1]) : usage();
    if (command == "appcast")
        return appcast(arguments);
    // The two commands left both need a key, so they share the checks and the loading below.
    if (command != "public-key" && command != "sign")
        return usage();
    // `sign` takes exactly one word, the archive, and `public-key` takes none.
    if (!arguments.options.count("key") || arguments.words.size() != (command == "sign" ? 1u : 0u))
        return usage();
    Key key = loadKey(arguments.options.at("key"));
    if (!key)
        return failure(arguments.options.at("key") + ": not an Ed25519 private key");
    if (command == "public-key") {
        std::cout << publicKeyOf(key.get()) << '\n';
        return kOk;
    }
    std::optional<std::string> data = readFile(arguments.words[0]);
    if (!data)
        return failure(arguments.words[0] + ": cannot be read");
    std::optional<std::string> signature = signatureOf(key.get(), *data);
    if (!signature)
        return failure("the archive could not be signed");
    // Ed25519 signatures are deterministic, so this is the same text that `appcast` writes as
    // edSignature for the same key and archive.
    std::cout << *signature << '\n';
    return kOk;
}
