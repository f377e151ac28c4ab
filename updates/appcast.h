// The update feed: an RSS 2.0 appcast, one item per release, each with an enclosure that names
// the release's archive, its length, its versions and the Ed25519 signature of the archive:
//
//   <item>
//     <title>Vesko 1.5</title>
//     <enclosure url="https://…/Vesko-1.5.tar.gz" length="1234567" type="application/octet-stream"
//                sparkle:version="1.5" sparkle:shortVersionString="1.5"
//                sparkle:edSignature="BASE64"/>
//   </item>
//
// with the prefix bound to kAppcastNamespace. The versions may also be child elements of the
// item; attributes win over elements, and the short version string over the build version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesko::updates {

// The namespace that appcast tools write their attributes and elements in.
inline constexpr const char* kAppcastNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// The feed is read whole into memory; nothing longer is taken for one.
inline constexpr std::uint64_t kMaxFeedBytes = 1024 * 1024;

struct AppcastItem {
    std::string title;
    std::string link; // the item's own link (a release-notes or download page), may be empty
    std::string version; // the version to compare: the short version string, else the build version
    std::string buildVersion; // sparkle:version as written, may be empty
    std::string url; // the enclosure's url, may be empty
    std::optional<std::uint64_t> length; // the enclosure's length, when it is a whole number
    std::string edSignature; // base64, may be empty
};

struct Appcast {
    std::vector<AppcastItem> items; // in feed order; only items that name a version
};

// The items of a feed, or why the text is no appcast (not XML, not RSS, a document type
// declaration, no channel).
std::variant<Appcast, std::string> parseAppcast(std::string_view text);

// The item with the highest version; the first of equals. None for an empty feed.
std::optional<AppcastItem> newestItem(const Appcast& appcast);

} // namespace vesko::updates
