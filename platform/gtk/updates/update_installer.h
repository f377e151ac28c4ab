// The Linux port's update installer: fetches over HTTP with libsoup, checks Ed25519 signatures
// with OpenSSL, unpacks with libarchive, exchanges folders with renameat2 and starts the new copy
// with GLib's process spawning. The pieces that need no main loop are in update_files.h.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/linux/update_files.h"
#include "platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vesko::platform::gtk {

class GtkUpdateInstaller final : public UpdateInstaller {
public:
    GtkUpdateInstaller();
    ~GtkUpdateInstaller() override;

    std::unique_ptr<Transfer> fetch(const std::string& url, const std::filesystem::path& into,
        std::uint64_t maxBytes, std::function<void(FetchResult)> done) override;
    std::unique_ptr<VerifiedArchive> verifyArchive(const std::filesystem::path& file,
        const std::string& signature, const std::string& publicKey) const override;
    UnpackResult unpackArchive(const VerifiedArchive& archive, const std::filesystem::path& folder,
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
};

} // namespace vesko::platform::gtk
