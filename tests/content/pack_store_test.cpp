#include "content/pack_store.h"

#include "codec/lzfse.h"
#include "util/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vesko::content::PackStore;

namespace {

// A scratch folder of its own for each test.
class TempFolder : public vesko::TempFolder {
public:
    TempFolder()
        : vesko::TempFolder("vesko-packs")
    {
    }
};

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

} // namespace

TEST(PackNaming, NameIsTheDigestOfThePathExactlyAsGiven)
{
    struct Case {
        std::string_view path;
        std::string_view digest;
    };
    const Case cases[] = {
        { "ovix/index.html", "a06ee53a9ed4368351569faf66e2df7072909b12f481b27559e489b7efd76467" },
        // Letter case is not folded.
        { "ovix/Index.html", "c2c443dc9d9efc9f5bd4b8361157ac852db4c63131b21655ddf93a660e980db6" },
        // Non-ASCII text is hashed over its UTF-8 bytes.
        { "ovix/d\xC3\xBCne.png", "5c6e54b1d5eb88a0b81ddc473cec48a2c68bb7f6c22b00c07efaf7f970bceb4e" },
    };
    for (const Case& c : cases) {
        std::string name = PackStore::packName(c.path);
        EXPECT_EQ(name, std::string(c.digest) + ".pack") << c.path;
        EXPECT_EQ(name.size(), vesko::content::kPackNameLength);
        EXPECT_TRUE(PackStore::isPackName(name));
    }
    // A leading slash makes another path, so another pack.
    EXPECT_NE(PackStore::packName("/ovix/index.html"), PackStore::packName("ovix/index.html"));
}

TEST(PackNaming, EveryPathNamesAPackDirectlyInsideTheRoot)
{
    PackStore store(fs::path("/bundle/Resources/nimbrels"));
    for (std::string_view path : { "a", "ovix/index.html", "ovix/a/b/c/d/e/f/g/model.glb" }) {
        fs::path pack = store.packed(path);
        EXPECT_EQ(pack.parent_path(), fs::path("/bundle/Resources/nimbrels")) << path;
        EXPECT_EQ(pack.filename().string(), PackStore::packName(path));
    }
}

TEST(PackNaming, RootIsStandardised)
{
    PackStore store(fs::path("/bundle/./Contents//Resources/x/../nimbrels"));
    EXPECT_EQ(store.packed("a").parent_path(), fs::path("/bundle/Contents/Resources/nimbrels"));
}

TEST(PackNaming, PackNameShape)
{
    const std::string good(64, 'a');
    EXPECT_TRUE(PackStore::isPackName(good + ".pack"));
    EXPECT_FALSE(PackStore::isPackName(std::string(64, 'A') + ".pack")); // upper case
    EXPECT_FALSE(PackStore::isPackName(std::string(63, 'a') + ".pack"));
    EXPECT_FALSE(PackStore::isPackName(good + ".pak"));
    EXPECT_FALSE(PackStore::isPackName(std::string(63, 'a') + "g.pack"));
}

TEST(ContentType, ExtensionOfTheLastComponentLowerCased)
{
    struct Case {
        std::string_view path;
        std::string_view type;
    };
    const Case cases[] = {
        { "a.woff2", "font/woff2" },
        { "ovix/index.html", "text/html" },
        { "a.js", "text/javascript" },
        { "a.mjs", "text/javascript" },
        { "a.css", "text/css" },
        { "a.json", "application/json" },
        { "a.png", "image/png" },
        { "a.PNG", "image/png" },
        { "a.Png", "image/png" },
        { "a.jpg", "image/jpeg" },
        { "a.jpeg", "image/jpeg" },
        { "a.webp", "image/webp" },
        { "a.glb", "model/gltf-binary" },
        { "a.gltf", "model/gltf+json" },
        { "a.bin", "application/octet-stream" },
        { "a.ktx2", "image/ktx2" },
        { "a.KTX2", "image/ktx2" },
        { "a.\xE2\x84\xAAtx2", "image/ktx2" }, // KELVIN SIGN lower-cases to k
        { "a.hdr", "application/octet-stream" },
        { "a.wasm", "application/wasm" },
        { "a.mp3", "audio/mpeg" },
        { "a.m4a", "audio/mp4" },
        { "a.ogg", "audio/ogg" },
        { "a.wav", "audio/wav" },
        { "a.svg", "image/svg+xml" },
        { "loop.webm", "video/webm" },
        { "loop.MP4", "video/mp4" },
        { "loop.m4v", "video/mp4" },
        { "loop.ogv", "video/ogg" },
        { "tone.oga", "audio/ogg" },
        { "tone.opus", "audio/ogg" },
        { "tone.weba", "audio/webm" },
        { "tone.flac", "audio/flac" },
        { "tone.aac", "audio/aac" },
        { "a.gif", "image/gif" },
        { "a.avif", "image/avif" },
        { "favicon.ico", "image/x-icon" },
        { "a.bmp", "image/bmp" },
        { "a.woff", "font/woff" },
        { "a.ttf", "font/ttf" },
        { "a.otf", "font/otf" },
        { "captions.vtt", "text/vtt" },
        { "notes.txt", "application/octet-stream" },
        { "README", "application/octet-stream" },
        { "file.", "application/octet-stream" },
        { "file.tar.gz", "application/octet-stream" }, // "gz", not "tar.gz"
        { "archive.gz.png", "image/png" },
        { "dir.css/file", "application/octet-stream" }, // dots in folders do not count
        { "", "application/octet-stream" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackStore::contentType(c.path), c.type) << c.path;
}

TEST(PackStoreAvailability, AbsentRootIsNeverAvailable)
{
    PackStore store(std::nullopt);
    EXPECT_FALSE(store.isAvailable());
    EXPECT_FALSE(store.read("ovix/index.html"));
}

TEST(PackStoreAvailability, AnythingUnderTheEntryPackNameCounts)
{
    TempFolder root;
    PackStore store(root.path());
    EXPECT_FALSE(store.isAvailable());

    // A pack for another path does not make the store available.
    writeBytes(store.packed("ovix/other.html"), vesko::codec::lzfseEncode(bytesOf("x")));
    EXPECT_FALSE(store.isAvailable());

    // Nor is the entry pack opened: one that does not decode still counts.
    writeBytes(store.packed("ovix/index.html"), bytesOf("not a stream"));
    EXPECT_TRUE(store.isAvailable());

    fs::remove(store.packed("ovix/index.html"));
    fs::create_directory(store.packed("ovix/index.html"));
    EXPECT_TRUE(store.isAvailable());
}

TEST(PackStoreRead, ValidPackDecodesAndEverythingElseIsNotFound)
{
    TempFolder root;
    PackStore store(root.path());
    const std::vector<std::uint8_t> page = bytesOf("<!doctype html><title>dunes</title>");
    writeBytes(store.packed("ovix/index.html"), vesko::codec::lzfseEncode(page));
    writeBytes(store.packed("ovix/broken.js"), bytesOf("bvx2 and then nonsense"));
    writeBytes(store.packed("ovix/empty.js"), {});
    fs::create_directory(store.packed("ovix/folder.js"));

    EXPECT_EQ(store.read("ovix/index.html"), page);
    EXPECT_FALSE(store.read("ovix/broken.js"));
    EXPECT_FALSE(store.read("ovix/empty.js"));
    EXPECT_FALSE(store.read("ovix/folder.js"));
    EXPECT_FALSE(store.read("ovix/missing.js"));
}

namespace {

// A stream of LZVN blocks of zeros (never decoded) whose headers declare more than `bytes`.
std::vector<std::uint8_t> streamDeclaringMoreThan(std::size_t bytes)
{
    std::vector<std::uint8_t> stream;
    auto append32 = [&stream](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            stream.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    constexpr std::uint32_t payload = 1 << 20;
    for (std::size_t declared = 0; declared <= bytes; declared += (payload - 8) / 2 * 271) {
        append32(0x6E787662); // "bvxn"
        append32((payload - 8) / 2 * 271);
        append32(payload);
        stream.resize(stream.size() + payload, 0);
    }
    append32(0x24787662); // "bvx$"
    return stream;
}

} // namespace

TEST(PackStoreRead, WhatIsNoRegularFileOrTooLargeIsNotFoundAtOnce)
{
    TempFolder root;
    PackStore store(root.path());
    // A FIFO that no one writes to: an open to read it waits for a writer.
    const fs::path fifo = store.packed("ovix/fifo.js");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::vector<std::string> paths = { "ovix/fifo.js", "ovix/huge.glb" };
    // A stream that declares more than a pack may hold, in a few megabytes.
    writeBytes(store.packed("ovix/huge.glb"), streamDeclaringMoreThan(vesko::content::kMaxPackContentBytes));
    // 64 GiB that take no room on disk; read whole, they would need 64 GiB of memory.
    writeBytes(store.packed("ovix/sparse.bin"), {});
    if (::truncate(store.packed("ovix/sparse.bin").c_str(), std::int64_t { 64 } << 30) == 0)
        paths.push_back("ovix/sparse.bin");

    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto read = std::async(std::launch::async, [&store, &path] { return store.read(path); });
        if (read.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the read waits for a writer";
            // Lets the waiting open through, so that the test ends.
            int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            read.wait();
            ::close(writer);
        }
        EXPECT_FALSE(read.get());
    }
    vesko::FileReadFailure failure;
    EXPECT_FALSE(vesko::readWholeFile(fifo, 1 << 20, &failure));
    EXPECT_EQ(failure.kind, vesko::FileReadFailure::Kind::notRegularFile);
}
