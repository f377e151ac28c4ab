/*
 * Turns a served path into a pack file name by hashing it, then reads and decodes that file under
 * size bounds. The path's own text never becomes part of the file path, so only the digest decides
 * which file is opened. The store adds its root, its only state, and leaves the reading to
 * readPackFile, which also works without a store on a full path.
 */
#include "content/pack_store.h"

#include "digest/sha256.h"
#include "util/posix_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace vesko::content {

namespace {

    struct TypeRow {
        std::string_view extension;
        std::string_view contentType;
    };

    // Extensions must be in lower case, since the lookup folds only the path's side. The count
    // must match the rows: a spare empty row would match a path ending in "." and give it an empty
    // type.
    constexpr std::array<TypeRow, 38> kTypes { {
        { "woff2", "font/woff2" },
        { "html", "text/html" },
        { "js", "text/javascript" },
        { "mjs", "text/javascript" },
        { "css", "text/css" },
        { "json", "application/json" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "webp", "image/webp" },
        { "glb", "model/gltf-binary" },
        { "gltf", "model/gltf+json" },
        { "bin", "application/octet-stream" },
        { "ktx2", "image/ktx2" },
        { "hdr", "application/octet-stream" },
        { "wasm", "application/wasm" },
        { "mp3", "audio/mpeg" },
        { "m4a", "audio/mp4" },
        { "ogg", "audio/ogg" },
        { "wav", "audio/wav" },
        { "svg", "image/svg+xml" },
        // Video, more audio, images and fonts of the web.
        { "webm", "video/webm" },
        { "mp4", "video/mp4" },
        { "m4v", "video/mp4" },
        { "ogv", "video/ogg" },
        { "oga", "audio/ogg" },
        { "opus", "audio/ogg" },
        { "weba", "audio/webm" },
        { "flac", "audio/flac" },
        { "aac", "audio/aac" },
        { "gif", "image/gif" },
        { "avif", "image/avif" },
        { "ico", "image/x-icon" },
        { "bmp", "image/bmp" },
        { "woff", "font/woff" },
        { "ttf", "font/ttf" },
        { "otf", "font/otf" },
        { "vtt", "text/vtt" },
    } };

    constexpr std::string_view kDefaultType = "application/octet-stream";

    // Full Unicode lower-casing maps exactly one non-ASCII character onto a letter that occurs in
    // the table: KELVIN SIGN (U+212A) becomes "k". Everything else that is not ASCII can never
    // match, so ASCII folding plus this one mapping gives the same lookups.
    std::string lowerCased(std::string_view text)
    {
        static constexpr std::string_view kelvinSign = "\xE2\x84\xAA";
        std::string lower;
        lower.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Near the end substr returns fewer than three bytes, which cannot match. On a match
            // the index moves by two here and by one in the loop, past all three bytes.
            if (text.substr(i, kelvinSign.size()) == kelvinSign) {
                lower.push_back('k');
                i += kelvinSign.size() - 1;
                continue;
            }
            char c = text[i];
            lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        return lower;
    }

} // namespace

PackStore::PackStore(std::optional<std::filesystem::path> root)
{
    if (root)
        m_root = root->lexically_normal();
}

std::filesystem::path PackStore::packed(std::string_view relativePath) const
{
    // Dereferences the root unchecked; hasEntryPage and read test it before they call this.
    return *m_root / packName(relativePath);
}

bool PackStore::isAvailable() const
{
    // Cuts "ovix/index.html" to "ovix", to which hasEntryPage adds "/index.html" again.
    return hasEntryPage(kEntryPagePath.substr(0, kEntryPagePath.find('/')));
}

bool PackStore::hasEntryPage(std::string_view sceneName) const
{
    if (!m_root)
        return false;
    std::error_code error;
    // With an error code, exists returns false on failure instead of throwing.
    return std::filesystem::exists(packed(std::string(sceneName) + "/index.html"), error);
}

std::optional<std::vector<std::uint8_t>> PackStore::read(std::string_view relativePath) const
{
    if (!m_root)
        return std::nullopt;
    return readPackFile(packed(relativePath));
}

std::string PackStore::packName(std::string_view relativePath)
{
    // The bytes are hashed as given, so "a/b" and "a//b" name different packs; callers must settle
    // on one spelling first.
    return digest::toHex(digest::sha256(relativePath)) + ".pack";
}

bool PackStore::isPackName(std::string_view fileName)
{
    // Checking the length first leaves exactly 64 characters before the five of ".pack".
    // Upper-case digits are refused below.
    if (fileName.size() != kPackNameLength || !fileName.ends_with(".pack"))
        return false;
    for (char c : fileName.substr(0, 64)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string_view PackStore::contentType(std::string_view path)
{
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the last
    // component. Cutting there keeps a dot in a folder name from counting: "a.b/file" gets the
    // default type.
    std::string_view last = path.substr(path.rfind('/') + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos)
        return kDefaultType;
    std::string extension = lowerCased(last.substr(dot + 1));
    for (const TypeRow& row : kTypes) {
        if (row.extension == extension)
            return row.contentType;
    }
    return kDefaultType;
}

std::optional<std::vector<std::uint8_t>> readPackFile(const std::filesystem::path& path,
    codec::LzfseError* error, FileReadFailure* failure, std::size_t maxContentBytes)
{
    // A caller can lower the bound but not raise it, which also keeps the sum below from
    // overflowing.
    maxContentBytes = std::min(maxContentBytes, kMaxPackContentBytes);
    if (error)
        *error = codec::LzfseError::none;
    FileReadFailure readFailure;
    // For a bound of 1 MiB (1048576 bytes) the file itself may hold 1048576 + 65536 = 1114112
    // bytes.
    std::optional<std::vector<std::uint8_t>> stream
        = readWholeFile(path, maxContentBytes + (kMaxPackFileBytes - kMaxPackContentBytes), &readFailure);
    if (failure)
        *failure = readFailure;
    if (!stream) {
        // A missing pack is an ordinary miss; anything else at a pack's name means the bundle was
        // tampered with, which is worth one line to whoever watches the process.
        using Kind = FileReadFailure::Kind;
        if (readFailure.kind == Kind::notRegularFile || readFailure.kind == Kind::tooLarge)
            std::fprintf(stderr, "vesko: %s: %s; not served\n", path.c_str(), describe(readFailure).c_str());
        return std::nullopt;
    }
    // The bound applies again here because a small compressed file can decode to far more than its
    // own size.
    codec::Decoded content = codec::lzfseDecode(*stream, maxContentBytes);
    if (error)
        *error = content.error;
    if (content.error == codec::LzfseError::outputTooLarge)
        std::fprintf(
            stderr, "vesko: %s: decodes to more than %zu bytes; not served\n", path.c_str(), maxContentBytes);
    if (!content.ok())
        return std::nullopt;
    // `bytes` is a member, so a plain return would copy the whole content.
    return std::move(content.bytes);
}

} // namespace vesko::content
