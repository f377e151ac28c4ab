// The update installer's work that needs no main loop, as free functions that can be tested
// on their own: Ed25519 signatures, the bounded unpacker, what an unpacked bundle says of
// itself, and the mark that tells the process of a started copy apart from every other.
#pragma once

#include "platform/platform.h"
#include "util/base64.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vesko::platform::os {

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

} // namespace vesko::platform::os
