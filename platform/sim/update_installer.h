// The simulated update installer. Nothing touches the disk: files and folders are names in
// memory, fetches answer from the world's served addresses after the world's fetch time, and an
// archive's content is a description of the bundle it holds:
//
//   bundle NAME IDENTIFIER VERSION [no-executable] [bad-pack] [hostile] [too-large]
//
// unpacks to the folder NAME with those facts (or fails as the words say). A mark of a first
// start is a file holding "pid=N". Every operation is a trace line of kind "update".
#pragma once

#include "platform/platform.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace vesko::platform::sim {

class SimUpdateInstaller final : public UpdateInstaller {
public:
    SimUpdateInstaller(Trace& trace, World& world, VirtualRunLoop& runLoop);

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

    // The copy started last ends with `status`; false when none is running.
    bool endNewCopy(int status);
    // Set-up for tests: another copy holds `folder`, or lets it go.
    void holdElsewhere(const std::filesystem::path& folder, bool held);
    // Set-up for tests: a mark of a first start by process `pid`, which runs or has ended.
    void placeStartedMark(const std::filesystem::path& marker, std::int32_t pid, bool running);

private:
    struct Child;
    struct Running {
        bool ended = false;
        std::function<void(int)> exited;
    };
    void finishFetch(const std::string& url, const std::filesystem::path& into, std::uint64_t maxBytes,
        const std::function<void(FetchResult)>& done);

    Trace& m_trace;
    World& m_world;
    VirtualRunLoop& m_runLoop;
    std::map<std::string, std::string> m_files; // path -> content
    std::set<std::string> m_folders;
    std::map<std::string, BundleFacts> m_bundles; // folder -> what it says of itself
    std::weak_ptr<Running> m_running; // the latest child
    std::set<std::string> m_heldElsewhere; // folders another copy holds
    std::set<std::int32_t> m_runningElsewhere; // processes of other copies that still run
};

} // namespace vesko::platform::sim
