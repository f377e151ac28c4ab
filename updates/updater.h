// The update policy: when to look at the feed, what the user is told of each outcome, and when a
// newer version is downloaded, checked and put in place of the running bundle. The port does the
// file, network and process work (platform::UpdateInstaller); every decision is made here.
//
// Checks: one a minute after start and then one a day, each only while the automatic-check flag
// is on, and one whenever the user asks. A user's check always ends in an alert; an automatic
// check is silent except for a newer version, and writes its failures to the log.
//
// Installing: with automatic downloads on, an automatic check installs a newer version without
// asking and logs it; otherwise the user is asked first. The archive is fetched into a folder
// beside the bundle (same file system), its length and Ed25519 signature are checked against the
// feed and the bundle's public key, it is unpacked there, and the new bundle must carry the same
// identifier, a newer version, its executable and packs that decode; these checks and the unpack
// run on a thread of their own, and the folder is locked against other copies until the
// exchange. Then the two bundle folders are exchanged in one step and the new copy is started
// from the bundle's own path; as the newest copy it closes this one. Until it has announced itself this copy
// waits: if the new copy ends or does not come up in time, the folders are exchanged back and this copy keeps
// running. The previous bundle stays beside the new one until the new copy has finished its first page load,
// and is removed then; should the new copy end after it has closed this one but before that load, its next
// start puts the previous bundle back (a start that finds that first start still running takes it over
// instead).
#pragma once

#include "platform/platform.h"
#include "updates/appcast.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vesko::updates {

inline constexpr double kFirstCheckSeconds = 60.0;
inline constexpr double kCheckIntervalSeconds = 24.0 * 60.0 * 60.0;
// How long a new copy has to announce itself before it counts as failed.
inline constexpr double kStartBoundSeconds = 30.0;
inline constexpr std::uint64_t kMaxArchiveBytes = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxUnpackedBytes = 1024ull * 1024 * 1024;

// Information keys of the bundle.
inline constexpr const char* kFeedUrlKey = "SUFeedURL";
inline constexpr const char* kPublicKeyKey = "SUPublicEDKey";

// Inside that folder: the bundle that is not in place (the new one until the exchange, the
// previous one after it), and the mark of the new version's first start.
inline constexpr const char* kKeptBundle = "bundle";
inline constexpr const char* kStartedMarker = "started";

// Where a bundle's update is unpacked and its previous version kept: a hidden folder beside it.
std::filesystem::path stagingFolderFor(const std::filesystem::path& bundle);

class Updater final : public platform::UpdateControllerDelegate,
                      public std::enable_shared_from_this<Updater> {
public:
    // Makes the updater, becomes the controller's delegate and schedules the automatic checks.
    // Both platform and controller outlive it.
    static std::shared_ptr<Updater> start(
        platform::Platform& platform, platform::UpdateController& controller);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    void updateCheckRequested() override;
    // The page has finished a load: from the first one on, a previous version kept beside the
    // bundle is no longer needed.
    void pageDidFinishLoading();

private:
    enum class Phase { idle, checking, installing, waitingForNewCopy };
    struct Prepared; // what the checks of a downloaded archive found

    Updater(platform::Platform& platform, platform::UpdateController& controller);
    // A start of a freshly installed version marks itself; a start that finds the mark of an
    // earlier one, which never finished its first page load, puts the kept version back.
    void resumeAfterUpdate();
    // Holds the staging folder for this copy; none, and a log line, while another copy holds it.
    std::unique_ptr<platform::FolderLock> holdStaging();
    void markStarted();
    void restorePreviousVersion();
    void scheduleChecks();
    void automaticCheck();
    void check(bool byUser);
    void feedFetched(bool byUser, platform::FetchResult result);
    void offer(bool byUser, const AppcastItem& item);
    void install(bool byUser, const AppcastItem& item);
    void archiveFetched(platform::FetchResult result);
    // Checks the archive's signature, unpacks it and checks the bundle it holds, on a thread of
    // its own; whatever fails leaves only the archive's folder behind.
    static Prepared prepare(platform::UpdateInstaller& installer, const std::filesystem::path& staging,
        const AppcastItem& item, const std::string& publicKey, const std::optional<std::string>& identifier,
        const std::string& version, std::stop_token stop);
    void archivePrepared(Prepared prepared);
    void startNewCopy();
    void newCopyEnded(int status);
    void putBack(const std::string& reason);
    // Ends an install that went wrong before the bundle was touched.
    void fail(const std::string& reason);
    void alert(const std::string& message, const std::string& informative);
    void log(const std::string& message);
    std::string current() const; // "Demo 1.4"

    platform::Platform& m_platform;
    platform::UpdateController& m_controller;
    const std::string m_name;
    const std::string m_version;
    const std::string m_bundle;
    const std::optional<std::string> m_bundleIdentifier;
    const std::optional<std::string> m_feedUrl;
    const std::optional<std::string> m_publicKey;

    Phase m_phase = Phase::idle;
    bool m_byUser = false; // the install under way was asked for by the user
    AppcastItem m_item; // the release being installed
    std::filesystem::path m_staging;
    std::filesystem::path m_keptBundle; // after the exchange: where the previous bundle lies
    std::unique_ptr<platform::Transfer> m_transfer;
    std::unique_ptr<platform::BackgroundWork> m_preparing;
    // Held from the download until the exchange, so that no other copy removes or uses the
    // folder meanwhile.
    std::unique_ptr<platform::FolderLock> m_stagingLock;
    std::unique_ptr<platform::ChildProcess> m_newCopy;
    std::shared_ptr<platform::Timer> m_firstCheck;
    std::shared_ptr<platform::Timer> m_dailyCheck;
    std::shared_ptr<platform::Timer> m_startBound;
    bool m_pageLoaded = false;
};

} // namespace vesko::updates
