// The Linux port's update installer: fetches over HTTP with libsoup, checks Ed25519 signatures
// with OpenSSL, unpacks with libarchive, exchanges folders with renameat2 and starts the new copy
// with GLib's process spawning. The pieces that need no main loop are free functions, so that
// they can be tested on their own.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"
#include "util/base64.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vesko::platform::gtk {

using vesko::decodeBase64; // util/base64.h

// Whether `signature` (base64 of 64 bytes) signs `data` under `publicKey` (base64 of 32 bytes).
bool ed25519SignatureMatches(
    std::string_view data, const std::string& signature, const std::string& publicKey);

// The bounded, hostile-input-safe unpacker (tar or zip, any common compression), of the file
// `archive` or of archive bytes held in memory.
UnpackResult unpackBundleArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
    std::uint64_t maxBytes, std::stop_token stop = {});
UnpackResult unpackBundleArchiveBytes(std::string_view archive, const std::filesystem::path& folder,
    std::uint64_t maxBytes, std::stop_token stop = {});

// The largest downloaded archive that is read for its signature.
inline constexpr std::size_t kMaxArchiveFileBytes = 256u << 20;

// What the bundle folder says of itself: Contents/Info.plist, Contents/Linux/<executable>, and
// every pack under Contents/Resources/nimbrels.
BundleFacts inspectBundleFolder(const std::filesystem::path& bundle, std::stop_token stop = {});

// A process told apart from every other: its identifier, its start in clock ticks since boot and
// the boot it started in (an identifier and a start time repeat across boots).
struct ProcessMark {
    std::int32_t pid = 0;
    std::uint64_t startTicks = 0;
    std::string bootId;
    bool operator==(const ProcessMark&) const = default;
};
// The mark of process `pid` as it runs now; none when there is no such process.
std::optional<ProcessMark> processMarkOf(std::int32_t pid);
// "pid=N start=T boot=ID\n", and back; none for anything else.
std::string describeProcessMark(const ProcessMark& mark);
std::optional<ProcessMark> parseProcessMark(std::string_view text);

class GtkUpdateInstaller final : public UpdateInstaller {
public:
    GtkUpdateInstaller();
    ~GtkUpdateInstaller() override;

    std::unique_ptr<Transfer> fetch(const std::string& url, const std::filesystem::path& into,
        std::uint64_t maxBytes, std::function<void(FetchResult)> done) override;
    bool signatureMatches(const std::filesystem::path& file, const std::string& signature,
        const std::string& publicKey) const override;
    UnpackResult unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
        std::uint64_t maxBytes, std::stop_token stop) override;
    BundleFacts inspectBundle(const std::filesystem::path& bundle, std::stop_token stop) const override;
    std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) override;
    std::optional<std::string> markStarted(const std::filesystem::path& marker) override;
    StartedMark startedMark(const std::filesystem::path& marker) const override;
    bool canReplaceBundle(const std::filesystem::path& bundle) const override;
    bool exists(const std::filesystem::path& path) const override;
    std::optional<std::string> makeFolder(const std::filesystem::path& path) override;
    void removeTree(const std::filesystem::path& path) override;
    std::optional<std::string> moveFolder(
        const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::optional<std::string> exchangeFolders(
        const std::filesystem::path& a, const std::filesystem::path& b) override;
    std::unique_ptr<ChildProcess> startBundle(const std::filesystem::path& bundle,
        std::function<void(int status)> exited, std::string& why) override;

private:
    GObjectPtr<GObject> m_session; // SoupSession, made at the first fetch
    // The archive whose signature matched, as the bytes that were checked: what is unpacked is
    // what was verified, whatever becomes of the file meanwhile.
    struct VerifiedArchive {
        std::filesystem::path path;
        std::string bytes;
    };
    mutable std::optional<VerifiedArchive> m_verified;
};

} // namespace vesko::platform::gtk
