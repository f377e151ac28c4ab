// The handler of the private scheme "nimbrel": it serves the scene's files from the pack store,
// addressed as nimbrel://app/RELATIVE-PATH, and keeps the list of paths asked for and not found.
#pragma once

#include "content/pack_store.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::content {

// The bytes `first` to `last` of a file, both included.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool operator==(const ByteRange&) const = default;
};

// The one range of bytes that a Range header asks of a file of `size` bytes ("bytes=F-L",
// "bytes=F-", "bytes=-N"), clamped to the file. None when the header asks for nothing that can
// be served apart (a malformed header, another unit, several ranges: the whole file is the
// answer then), and also when the range lies past the end: `satisfiable` is false then.
std::optional<ByteRange> parseByteRange(std::string_view header, std::uint64_t size, bool& satisfiable);

class NimbrelSchemeHandler : public platform::SchemeHandler {
public:
    // The URL scheme the handler serves.
    static constexpr std::string_view scheme = "nimbrel";

    // The only host it answers for.
    static constexpr std::string_view host = "app";

    // `missing` never grows beyond this many entries through requests.
    static constexpr std::size_t missingLimit = 50;

    // A handler for the content root `root`, kept absolute (a relative root counts from the
    // working folder) and standardised. An absent root makes every request fail with badURL.
    explicit NimbrelSchemeHandler(std::optional<std::filesystem::path> root);

    // A handler for the folder "nimbrels" inside the bundle's resources folder; without one
    // the root is absent. The folder is not required to exist.
    static NimbrelSchemeHandler fromResources(std::optional<std::filesystem::path> resourcesFolder);

    const std::optional<std::filesystem::path>& root() const { return m_store.root(); }
    // Serves another content root from the next request on (another scene's pack folder),
    // kept as the constructor keeps it.
    void setRoot(std::optional<std::filesystem::path> root);

    // The normalised request paths of the first `missingLimit` requests that ended as not
    // found, in order, repeats included. Users may replace the list; requests only append to
    // it while it holds fewer than `missingLimit` entries.
    const std::vector<std::string>& missing() const { return m_missing; }
    void setMissing(std::vector<std::string> missing) { m_missing = std::move(missing); }

    // Whether anything exists under the entry page's pack name; false without a root.
    bool isAvailable() const { return m_store.isAvailable(); }

    // Packs may be large (up to kMaxPackContentBytes decoded) and slow to decode: with a run
    // loop, each is read and decoded on a thread of its own, at most kConcurrentReads at once
    // and the rest in the order asked, and its task is answered later on the main thread, so
    // that a large pack never holds the loop up. Without one, every task is answered before
    // startURLSchemeTask returns. The run loop is borrowed and outlives the handler.
    static constexpr std::size_t kConcurrentReads = 2;
    void setRunLoop(platform::RunLoop* runLoop) { m_runLoop = runLoop; }

    // Answers `task` with a response, the whole body and a finish (200 with the decoded pack,
    // 403 for a path outside the content root, 404 "Not found"), or with badURL alone when the
    // request has no usable URL, its host is not exactly "app", or the root is absent. A request
    // with a Range header gets the part it asks for (206, with a Content-Range), or 416 with an
    // empty body for a range past the end. The refusals come at once; a pack's answer comes
    // after it has been read (see setRunLoop). The task stays valid until it is answered or
    // stopped.
    void startURLSchemeTask(platform::SchemeTask& task) override;

    // The task is not answered after this.
    void stopURLSchemeTask(platform::SchemeTask& task) override;

private:
    // A request that reads a pack.
    struct Read {
        platform::SchemeTask* task; // none once stopped
        std::string url;
        std::string relativePath;
        std::string normalised;
        std::optional<std::string> range;
    };
    struct Reading {
        Read read;
        std::unique_ptr<platform::BackgroundWork> work;
    };
    void startReads();
    // Answers the read with the pack's content, or as not found.
    void finish(const Read& read, std::optional<std::vector<std::uint8_t>> body);
    static void answer(platform::SchemeTask& task, const std::string& url, int statusCode,
        std::string_view contentType, std::vector<std::uint8_t>&& body,
        std::optional<std::string> contentRange = std::nullopt);

    PackStore m_store;
    std::vector<std::string> m_missing;
    platform::RunLoop* m_runLoop = nullptr;
    std::deque<Read> m_waiting;
    std::list<Reading> m_reading;
    std::unique_ptr<platform::BackgroundWork> m_finished; // the last read's, kept until the next ends
};

} // namespace vesko::content
