// Access to the reference-made test data in tests/fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesko::testing {

// The folder tests/fixtures/lzfse of the source tree.
std::filesystem::path lzfseFixtureDir();

// The whole content of a file; fails the calling test (and returns empty) if it cannot be read.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// One row of fixtures/lzfse/MANIFEST.tsv.
struct LzfseFixture {
    std::string name;
    std::string kind; // "valid" or "corrupt"
    std::string rawSize; // a number, or "-"
    std::string encodedSize;
    std::string blocks;
    std::string sha256Raw; // lower-case hex, or "-"
    std::string expected; // "ok", "error", "ok-or-error", "error-or-any"
    std::string refResult;
    std::string source;
    std::string note;

    std::filesystem::path streamPath() const { return lzfseFixtureDir() / (name + ".lzfse"); }
    std::filesystem::path rawPath() const { return lzfseFixtureDir() / (name + ".raw"); }
    // Whether the stream was written by the reference encoder from its .raw input.
    bool referenceEncoded() const { return kind == "valid" && name.rfind("crafted_", 0) != 0; }
};

std::vector<LzfseFixture> lzfseManifest();

} // namespace vesko::testing
