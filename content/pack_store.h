// The scene's pack store: one LZFSE-compressed pack file per served file, all directly inside
// the content root, each named by the SHA-256 digest of the file's relative path.
#pragma once

#include "codec/lzfse.h"
#include "util/posix_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::content {

// The relative path of the scene's entry page.
inline constexpr std::string_view kEntryPagePath = "ovix/index.html";

// 64 hexadecimal digits and ".pack".
inline constexpr std::size_t kPackNameLength = 69;

class PackStore {
public:
    // `root` is the content root folder; it is kept in standardised form (no "." or ".." and no
    // empty components). An absent root makes every lookup fail.
    explicit PackStore(std::optional<std::filesystem::path> root);

    const std::optional<std::filesystem::path>& root() const { return m_root; }

    // The pack file that stands for `relativePath`, directly inside the root; nothing is opened.
    // The root must be present.
    std::filesystem::path packed(std::string_view relativePath) const;

    // Whether anything (file or folder, valid or not) exists under the entry page's pack name.
    bool isAvailable() const;
    // The same for the entry page of the scene `sceneName`: SCENE/index.html.
    bool hasEntryPage(std::string_view sceneName) const;

    // The decoded content of the pack for `relativePath`; none when the root is absent or the
    // pack is missing, unreadable or not a valid LZFSE stream.
    std::optional<std::vector<std::uint8_t>> read(std::string_view relativePath) const;

    // The pack file name of a relative path: the digest of its UTF-8 bytes, exactly as given.
    static std::string packName(std::string_view relativePath);

    // Whether `fileName` has the form of a pack file name.
    static bool isPackName(std::string_view fileName);

    // The content type served for a path, from the extension of its last component.
    static std::string_view contentType(std::string_view path);

private:
    std::optional<std::filesystem::path> m_root;
};

// The largest file a pack may decode to, and the largest pack file read to decode it: a stored
// stream of that file with room for block headers. A pack that declares more is not found.
inline constexpr std::size_t kMaxPackContentBytes = std::size_t { 256 } << 20;
inline constexpr std::size_t kMaxPackFileBytes = kMaxPackContentBytes + (std::size_t { 64 } << 10);

// Reads and decodes one pack file of at most kMaxPackFileBytes that decodes to at most
// kMaxPackContentBytes (or to at most `maxContentBytes`, from a file of at most that and 64 KiB
// of block headers, where a smaller bound is given). On failure `error` (if given) says why the stream was
// rejected, or stays `none` when the file itself could not be read; `failure` (if given) says why not. A pack
// that is not a regular file, or too large, is also reported on standard error: it is no ordinary miss.
std::optional<std::vector<std::uint8_t>> readPackFile(const std::filesystem::path& path,
    codec::LzfseError* error = nullptr, FileReadFailure* failure = nullptr,
    std::size_t maxContentBytes = kMaxPackContentBytes);

} // namespace vesko::content
