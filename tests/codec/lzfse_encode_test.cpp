#include "codec/lzfse.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesko::codec {
namespace {

    using Bytes = std::vector<std::uint8_t>;
    using vesko::testing::readFile;

    std::uint32_t le32(const Bytes& bytes, std::size_t at)
    {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | bytes[at + i];
        return v;
    }

    std::uint64_t le64(const Bytes& bytes, std::size_t at)
    {
        return le32(bytes, at) | static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32;
    }

    void appendLe32(Bytes& bytes, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    Bytes storedStream(const Bytes& raw)
    {
        Bytes out = { 'b', 'v', 'x', '-' };
        appendLe32(out, static_cast<std::uint32_t>(raw.size()));
        out.insert(out.end(), raw.begin(), raw.end());
        out.insert(out.end(), { 'b', 'v', 'x', '$' });
        return out;
    }

    // The block magics of a stream in order, found from the header size fields alone; "?" for
    // anything that does not parse.
    std::vector<std::string> blockKinds(const Bytes& stream)
    {
        std::vector<std::string> kinds;
        std::size_t at = 0;
        while (at + 4 <= stream.size()) {
            const std::string magic(stream.begin() + static_cast<std::ptrdiff_t>(at),
                stream.begin() + static_cast<std::ptrdiff_t>(at + 4));
            kinds.push_back(magic);
            if (magic == "bvx$")
                return kinds;
            std::uint64_t size = 0;
            if (magic == "bvx-" && at + 8 <= stream.size())
                size = 8 + std::uint64_t { le32(stream, at + 4) };
            else if (magic == "bvxn" && at + 12 <= stream.size())
                size = 12 + std::uint64_t { le32(stream, at + 8) };
            else if (magic == "bvx2" && at + 32 <= stream.size())
                size = (le64(stream, at + 24) & 0xFFFFFFFF) + ((le64(stream, at + 8) >> 20) & 0xFFFFF)
                    + ((le64(stream, at + 16) >> 40) & 0xFFFFF);
            if (size == 0)
                break;
            at += size;
        }
        kinds.push_back("?");
        return kinds;
    }

    // Where two byte strings first differ, for failure messages that do not print megabytes.
    std::size_t firstDifference(const Bytes& a, const Bytes& b)
    {
        return static_cast<std::size_t>(
            std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
    }

    void expectRoundTrip(const Bytes& raw, const Bytes& stream)
    {
        const Decoded decoded = lzfseDecode(stream);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error);
        EXPECT_EQ(decoded.bytes.size(), raw.size());
        EXPECT_TRUE(decoded.bytes == raw) << "first difference at " << firstDifference(decoded.bytes, raw);
    }

    // Deterministic inputs (SplitMix64).
    class Generator {
    public:
        explicit Generator(std::uint64_t seed)
            : m_state(seed)
        {
        }

        std::uint64_t next()
        {
            std::uint64_t z = (m_state += 0x9E3779B97F4A7C15);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
            return z ^ (z >> 31);
        }

        // Bytes in [low, low + span).
        Bytes bytes(std::size_t n, unsigned low = 0, unsigned span = 256)
        {
            Bytes out(n);
            for (auto& b : out)
                b = static_cast<std::uint8_t>(low + next() % span);
            return out;
        }

        Bytes text(std::size_t n)
        {
            static const char* const words[]
                = { "the", "wallpaper", "moves", "slowly", "across", "a", "quiet", "screen", "while", "light",
                      "falls", "on", "water", "and", "stone", "of", "evening" };
            Bytes out;
            while (out.size() < n) {
                const std::string word = words[next() % std::size(words)];
                out.insert(out.end(), word.begin(), word.end());
                out.push_back(next() % 9 == 0 ? '.' : ' ');
            }
            out.resize(n);
            return out;
        }

    private:
        std::uint64_t m_state;
    };

    Bytes concat(std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }

    TEST(LzfseEncode, ReferenceEncodedFixturesComeOutByteForByte)
    {
        int compared = 0;
        for (const auto& row : vesko::testing::lzfseManifest()) {
            if (!row.referenceEncoded())
                continue;
            SCOPED_TRACE(row.name);
            const Bytes raw = readFile(row.rawPath());
            const Bytes reference = readFile(row.streamPath());
            const Bytes ours = lzfseEncode(raw);
            // Where the reference tool wrote LZFSE blocks larger than the data itself, the
            // stored form is the smaller stream and the one we write.
            const Bytes expected = reference.size() > raw.size() + 12 ? storedStream(raw) : reference;
            EXPECT_EQ(ours.size(), expected.size());
            EXPECT_TRUE(ours == expected) << "first difference at byte " << firstDifference(ours, expected);
            ++compared;
        }
        EXPECT_GT(compared, 0) << "no reference-encoded fixtures found";
    }

    TEST(LzfseEncode, EveryFixtureInputRoundTrips)
    {
        std::size_t tried = 0;
        for (const auto& row : vesko::testing::lzfseManifest()) {
            if (row.kind != "valid")
                continue;
            SCOPED_TRACE(row.name);
            const Bytes raw = readFile(row.rawPath());
            expectRoundTrip(raw, lzfseEncode(raw));
            ++tried;
        }
        // A manifest that went missing or lost its valid rows would pass with nothing tried.
        EXPECT_GT(tried, 0u);
    }

    constexpr std::size_t kAnyNumber = SIZE_MAX;

    struct Case {
        std::string name;
        Bytes input;
        std::string kind; // the magic of every block before the end marker
        std::size_t minBlocks;
        std::size_t maxBlocks;
    };

    std::vector<Case> edgeCases()
    {
        Generator g(20240607);
        const Bytes chunk = g.bytes(3000);
        std::vector<Case> cases = {
            { "seven bytes are stored", g.text(7), "bvx-", 1, 1 },
            { "eight bytes are too few for LZVN to win", Bytes(8, 'a'), "bvx-", 1, 1 },
            { "4095 bytes of text are LZVN", g.text(4095), "bvxn", 1, 1 },
            { "4095 random bytes stay stored", g.bytes(4095), "bvx-", 1, 1 },
            { "4096 bytes of text are LZFSE", g.text(4096), "bvx2", 1, 1 },
            // Its LZVN payload is one byte shorter than the input, but the whole LZVN block
            // would be three bytes longer than the stored one.
            { "an LZVN block that barely loses to storing is stored",
                { 0xff, 0xff, 0xff, 0xff, 0x5f, 0xff, 0xff, 0x00, 0xa6, 0x44, 0x21, 0x4c, 0x90, 0x0f, 0x02,
                    0x3f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                    0xff, 0xff },
                "bvx-", 1, 1 },
            { "4096 random bytes are stored rather than expanded", g.bytes(4096), "bvx-", 1, 1 },
            { "random data of several blocks is stored", g.bytes(300000), "bvx-", 1, 1 },
            // Tokens of random bytes: short matches everywhere and almost no literals, so the
            // blocks are cut by their triple count.
            { "more than 10 000 matches take several blocks",
                [&] {
                    std::vector<Bytes> tokens;
                    for (int i = 0; i < 256; ++i)
                        tokens.push_back(g.bytes(8));
                    Bytes out;
                    while (out.size() < 240000) {
                        const Bytes& t = tokens[g.next() % tokens.size()];
                        out.insert(out.end(), t.begin(), t.end());
                    }
                    return out;
                }(),
                "bvx2", 2, kAnyNumber },
            // 6-bit noise: entropy coding still saves, matches are rare.
            { "more than 40 000 literals take several blocks", g.bytes(200000, 0, 64), "bvx2", 5,
                kAnyNumber },
            // Beyond the longest match the encoder takes at once, cut into triples of at most
            // 2359 bytes, with overlapping copies of period 1 and 3.
            { "long runs split into the largest match length",
                concat({ g.text(100), Bytes(600000, 0), g.text(5000),
                    [] {
                        Bytes abc;
                        for (int i = 0; i < 30000; ++i)
                            abc.push_back(static_cast<std::uint8_t>('a' + i % 3));
                        return abc;
                    }() }),
                "bvx2", 1, 1 },
            // Incompressible runs longer than the literal backlog between long repeats: literal
            // runs over 315 bytes in one triple sequence.
            { "long literal runs split into 315-byte triples",
                concat({ chunk, chunk, g.bytes(2900), chunk, g.bytes(317), chunk, g.bytes(316), chunk }),
                "bvx2", 1, 1 },
        };
        // Inputs that end where the match finder stops searching.
        for (std::size_t n : { 4104u, 4105u, 4111u }) {
            Bytes zeros(n, 0);
            zeros.back() = 1;
            cases.push_back({ "zeros with a marker at the end, " + std::to_string(n), zeros, "bvx2", 1, 1 });
        }
        return cases;
    }

    TEST(LzfseEncode, EdgeCasesChooseTheirBlockKindsAndRoundTrip)
    {
        for (const Case& c : edgeCases()) {
            SCOPED_TRACE(c.name);
            const Bytes stream = lzfseEncode(c.input);
            const auto kinds = blockKinds(stream);
            ASSERT_GE(kinds.size(), 2u);
            EXPECT_EQ(kinds.back(), "bvx$");
            const std::size_t blocks = kinds.size() - 1;
            EXPECT_TRUE(std::all_of(
                kinds.begin(), kinds.end() - 1, [&](const std::string& k) { return k == c.kind; }))
                << "first block " << kinds.front();
            EXPECT_GE(blocks, c.minBlocks);
            EXPECT_LE(blocks, c.maxBlocks);
            EXPECT_LE(stream.size(), c.input.size() + 12);
            if (c.kind == "bvx-") {
                EXPECT_TRUE(stream == storedStream(c.input));
            }
            expectRoundTrip(c.input, stream);
        }
    }

    // A random marker repeated at a given distance, with zeros between and after. The zeros all
    // fall into one hash bucket, so the marker's own entries survive until it comes back.
    Bytes markerAtDistance(std::size_t distance)
    {
        const Bytes marker = Generator(99).bytes(64);
        return concat({ marker, Bytes(distance - marker.size(), 0), marker, Bytes(4000, 0) });
    }

    TEST(LzfseEncode, MatchesReachExactlyTheLargestDistance)
    {
        std::vector<std::size_t> sizes;
        for (std::size_t distance : { 262138u, 262139u, 262140u }) {
            SCOPED_TRACE(distance);
            const Bytes input = markerAtDistance(distance);
            const Bytes stream = lzfseEncode(input);
            expectRoundTrip(input, stream);
            sizes.push_back(stream.size());
        }
        // The repeated marker costs a triple when it is in reach, 64 literals when it is one byte
        // too far.
        EXPECT_LT(sizes[0], sizes[2] - 32);
        EXPECT_LT(sizes[1], sizes[2] - 32);
    }

    // Short inputs of every LZVN shape: text, four-letter noise with many short and repeated
    // distances, and incompressible bytes.
    TEST(LzfseEncode, ShortInputsRoundTripAndStayNearTheStoredSize)
    {
        Generator g(7);
        std::vector<std::size_t> sizes;
        for (std::size_t n = 0; n < 300; ++n)
            sizes.push_back(n);
        for (std::size_t n = 300; n < 4096; n += 97)
            sizes.push_back(n);
        sizes.push_back(4095);
        for (std::size_t n : sizes) {
            SCOPED_TRACE(n);
            for (const Bytes& input : { g.text(n), g.bytes(n, 0, 4), g.bytes(n) }) {
                const Bytes stream = lzfseEncode(input);
                // LZVN is kept whenever its payload is smaller than the input, which with its
                // header and the end marker can still be up to 3 bytes more than storing.
                EXPECT_LE(stream.size(), n + 15);
                expectRoundTrip(input, stream);
            }
        }
    }

} // namespace
} // namespace vesko::codec
