#include "codec/lzfse.h"
#include "digest/sha256.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace vesko::codec {
namespace {

    using Bytes = std::vector<std::uint8_t>;
    using vesko::testing::LzfseFixture;
    using vesko::testing::lzfseFixtureDir;
    using vesko::testing::readFile;

    Bytes fixtureStream(const std::string& name)
    {
        return readFile(lzfseFixtureDir() / (name + ".lzfse"));
    }
    Bytes fixtureRaw(const std::string& name)
    {
        return readFile(lzfseFixtureDir() / (name + ".raw"));
    }

    void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    void appendLe32(Bytes& bytes, std::uint32_t value)
    {
        bytes.resize(bytes.size() + 4);
        putLe32(bytes, bytes.size() - 4, value);
    }

    // An output span with guard bytes on both sides, to see writes outside it.
    class GuardedOutput {
    public:
        explicit GuardedOutput(std::size_t size)
            : bytes_(size + 2 * kGuard, kFill)
            , size_(size)
        {
        }
        std::span<std::uint8_t> span() { return { bytes_.data() + kGuard, size_ }; }
        Bytes content() const { return { bytes_.begin() + kGuard, bytes_.begin() + kGuard + size_ }; }
        bool guardsIntact() const
        {
            auto isFill = [](std::uint8_t b) { return b == kFill; };
            return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, isFill)
                && std::all_of(bytes_.end() - kGuard, bytes_.end(), isFill);
        }

    private:
        static constexpr std::size_t kGuard = 64;
        static constexpr std::uint8_t kFill = 0xA5;
        Bytes bytes_;
        std::size_t size_;
    };

    // Every row of the reference test vectors: valid streams decode to their data exactly, through each
    // entry point; every other stream is rejected, including those the reference accepts.
    TEST(LzfseDecode, ManifestRowsDecodeOrAreRejected)
    {
        const std::vector<LzfseFixture> rows = vesko::testing::lzfseManifest();
        ASSERT_FALSE(rows.empty());
        for (const LzfseFixture& row : rows) {
            SCOPED_TRACE(row.name);
            const Bytes stream = readFile(row.streamPath());
            if (row.expected == "ok") {
                const Bytes raw = readFile(row.rawPath());
                ASSERT_EQ(std::to_string(raw.size()), row.rawSize);
                ASSERT_EQ(digest::toHex(digest::sha256(raw)), row.sha256Raw);

                const DecodeStatus declared = lzfseDecodedSize(stream);
                ASSERT_TRUE(declared.ok()) << describe(declared.error);
                EXPECT_EQ(declared.size, raw.size());

                const Decoded decoded = lzfseDecode(stream);
                ASSERT_TRUE(decoded.ok()) << describe(decoded.error);
                EXPECT_EQ(decoded.error, LzfseError::none);
                EXPECT_TRUE(decoded.bytes == raw);

                // An exact-size buffer leaves no room for wide copies to spill into.
                GuardedOutput exact(raw.size());
                const DecodeStatus into = lzfseDecodeInto(stream, exact.span());
                ASSERT_TRUE(into.ok()) << describe(into.error);
                EXPECT_EQ(into.size, raw.size());
                EXPECT_TRUE(exact.content() == raw);
                EXPECT_TRUE(exact.guardsIntact());

                GuardedOutput roomy(raw.size() + 100);
                EXPECT_EQ(lzfseDecodeInto(stream, roomy.span()).size, raw.size());
                EXPECT_TRUE(roomy.guardsIntact());
            } else {
                ASSERT_TRUE(row.expected == "error" || row.expected == "ok-or-error"
                    || row.expected == "error-or-any")
                    << row.expected;
                const LzfseError error = lzfseDecode(stream).error;
                EXPECT_NE(error, LzfseError::none);
                // Also without the header walk in front: the decoder itself must refuse.
                GuardedOutput out(1 << 20);
                EXPECT_FALSE(lzfseDecodeInto(stream, out.span()).ok());
                EXPECT_TRUE(out.guardsIntact());
            }
        }
    }

    // The error value names what is wrong, so callers can report it.
    TEST(LzfseDecode, CorruptStreamsReportTheirFault)
    {
        const struct {
            const char* name;
            LzfseError error;
        } cases[] = {
            { "empty_input", LzfseError::emptyInput },
            { "c4096_trunc_magic", LzfseError::truncated },
            { "c4096_trunc_v2_tables", LzfseError::truncated },
            { "c4096_missing_eos", LzfseError::truncated },
            { "multi_cut_at_block_boundary", LzfseError::truncated },
            { "raw_size_too_large", LzfseError::truncated },
            { "c4096_bad_magic", LzfseError::badMagic },
            { "multi_bad_magic_2nd", LzfseError::badMagic },
            { "c4096_v2_l_state_range", LzfseError::badHeader },
            { "c4096_v2_freq_overflow", LzfseError::badHeader },
            { "c4096_v2_n_literals_over", LzfseError::badHeader },
            { "c4096_v2_header_size_minus1", LzfseError::badHeader },
            { "lzvn_empty_block", LzfseError::badHeader },
            { "lzvn_undefined_opcode", LzfseError::badPayload },
            { "c4095_lzvn_no_eos", LzfseError::badPayload },
            { "c4095_lzvn_n_payload_plus1", LzfseError::badPayload },
            { "lzfse_literal_overrun", LzfseError::badPayload },
            { "lzvn_distance_zero", LzfseError::badDistance },
            { "lzvn_bad_distance", LzfseError::badDistance },
            { "lzvn_match_without_distance", LzfseError::badDistance },
            { "lzfse_first_d_repeat", LzfseError::badDistance },
            { "lzfse_distance_too_far", LzfseError::badDistance },
            { "c4095_lzvn_n_raw_plus1", LzfseError::sizeMismatch },
            { "c4096_v2_n_raw_wrong", LzfseError::sizeMismatch },
            { "c4096_trailing_garbage", LzfseError::trailingData },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const Bytes stream = fixtureStream(c.name);
            const LzfseError error = lzfseDecode(stream).error;
            EXPECT_NE(error, LzfseError::none);
            EXPECT_EQ(error, c.error) << describe(error);
            EXPECT_FALSE(describe(error).empty());
        }
    }

    TEST(LzfseDecode, BufferOneByteShortIsRefusedWithoutWritingOutside)
    {
        for (const char* name : { "byte1", "text4095", "text4096", "crafted_multikind_a", "zeros1m" }) {
            SCOPED_TRACE(name);
            const Bytes stream = fixtureStream(name);
            const Bytes raw = fixtureRaw(name);
            ASSERT_FALSE(raw.empty());
            GuardedOutput out(raw.size() - 1);
            const DecodeStatus status = lzfseDecodeInto(stream, out.span());
            EXPECT_EQ(status.error, LzfseError::outputTooLarge);
            EXPECT_TRUE(out.guardsIntact());
        }
    }

    TEST(LzfseDecode, OutputLimitIsCheckedBeforeAllocating)
    {
        const Bytes stream = fixtureStream("zeros1m");
        const LzfseError error = lzfseDecode(stream, (1 << 20) - 1).error;
        EXPECT_NE(error, LzfseError::none);
        EXPECT_EQ(error, LzfseError::outputTooLarge);
        EXPECT_TRUE(lzfseDecode(stream, 1 << 20).ok());

        // Tiny streams whose headers declare more than their blocks can produce are refused by the
        // header walk, so nothing of that size is ever allocated.
        Bytes lzvn = fixtureStream("text4095"); // bvxn: n_raw_bytes at 4, n_payload_bytes at 8
        const std::uint32_t payloadBytes = lzvn[8] | lzvn[9] << 8 | lzvn[10] << 16 | lzvn[11] << 24;
        putLe32(lzvn, 4, (payloadBytes - 8) * 271 / 2 + 1);
        Bytes lzfse = fixtureStream("text4096"); // bvx2: n_raw_bytes at 4
        putLe32(lzfse, 4, 0xFFFFFFFF);
        Bytes stored = { 'b', 'v', 'x', '-', 0xFF, 0xFF, 0xFF, 0xFF, 'b', 'v', 'x', '$' };
        for (const Bytes* hostile : { &lzvn, &lzfse, &stored }) {
            const DecodeStatus declared = lzfseDecodedSize(*hostile);
            EXPECT_FALSE(declared.ok());
            EXPECT_NE(lzfseDecode(*hostile, ~std::size_t { 0 }).error, LzfseError::none);
        }
    }

    // An LZVN block of `payloadBytes` zero bytes that declares the most its payload could yield.
    void appendDeclaringLzvnBlock(Bytes& stream, std::uint32_t payloadBytes)
    {
        appendLe32(stream, 0x6E787662); // "bvxn"
        appendLe32(stream, (payloadBytes - 8) * 271 / 2);
        appendLe32(stream, payloadBytes);
        stream.resize(stream.size() + payloadBytes, 0);
    }

    // A stream whose first block fails at once, with 140 MB declared after it, costs what the
    // first block decoded: the output is made block by block, not zeroed whole beforehand.
    TEST(LzfseDecode, AStreamThatFailsEarlyCostsOnlyWhatItDecoded)
    {
        Bytes stream;
        appendDeclaringLzvnBlock(stream, 16); // a match without a distance
        appendDeclaringLzvnBlock(stream, 1 << 20);
        appendLe32(stream, 0x24787662); // "bvx$"
        const DecodeStatus declared = lzfseDecodedSize(stream);
        ASSERT_TRUE(declared.ok());
        ASSERT_GT(declared.size, std::size_t { 128 } << 20);

        rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        const LzfseError error = lzfseDecode(stream).error;
        EXPECT_NE(error, LzfseError::none);
        EXPECT_NE(error, LzfseError::outputTooLarge);
        rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 << 10) << "kilobytes more at the peak";
    }

    // Copies through the stream's own output with distances shorter than the match repeat the last
    // `distance` bytes; checked for every short distance, against a byte-by-byte model, both where
    // the decoder has room for wide copies and at the very end of the output.
    TEST(LzfseDecode, OverlappingMatchesRepeatTheirPeriod)
    {
        for (std::uint32_t distance = 1; distance <= 40; ++distance) {
            for (std::uint32_t match : { 3u, 10u, 17u, 40u, 281u }) {
                for (bool atEnd : { false, true }) {
                    SCOPED_TRACE(::testing::Message() << "distance " << distance << " match " << match);
                    Bytes payload;
                    Bytes expected;
                    // Literals: lrg_l (0xE0, count - 16) of 40 distinct bytes.
                    payload.push_back(0xE0);
                    payload.push_back(40 - 16);
                    for (int i = 0; i < 40; ++i) {
                        payload.push_back(static_cast<std::uint8_t>('a' + i));
                        expected.push_back(static_cast<std::uint8_t>('a' + i));
                    }
                    // lrg_d (LLMMM111, L = 0) for the first up to 10 bytes, then lrg_m and sml_m.
                    const std::uint32_t first = std::min(match, 10u);
                    payload.push_back(static_cast<std::uint8_t>((first - 3) << 3 | 7));
                    payload.push_back(static_cast<std::uint8_t>(distance));
                    payload.push_back(static_cast<std::uint8_t>(distance >> 8));
                    for (std::uint32_t rest = match - first; rest > 0;) {
                        const std::uint32_t part = std::min(rest, 271u);
                        if (part >= 16) {
                            payload.push_back(0xF0);
                            payload.push_back(static_cast<std::uint8_t>(part - 16));
                        } else {
                            payload.push_back(static_cast<std::uint8_t>(0xF0 | part));
                        }
                        rest -= part;
                    }
                    for (std::uint32_t i = 0; i < match; ++i)
                        expected.push_back(expected[expected.size() - distance]);
                    if (!atEnd) {
                        payload.push_back(0xE0);
                        payload.push_back(40 - 16);
                        for (int i = 0; i < 40; ++i) {
                            payload.push_back(static_cast<std::uint8_t>('A' + i));
                            expected.push_back(static_cast<std::uint8_t>('A' + i));
                        }
                    }
                    for (std::uint8_t b : { 0x06, 0, 0, 0, 0, 0, 0, 0 })
                        payload.push_back(b);

                    Bytes stream = { 'b', 'v', 'x', 'n' };
                    appendLe32(stream, static_cast<std::uint32_t>(expected.size()));
                    appendLe32(stream, static_cast<std::uint32_t>(payload.size()));
                    stream.insert(stream.end(), payload.begin(), payload.end());
                    stream.insert(stream.end(), { 'b', 'v', 'x', '$' });

                    GuardedOutput out(expected.size());
                    const DecodeStatus status = lzfseDecodeInto(stream, out.span());
                    ASSERT_TRUE(status.ok()) << describe(status.error);
                    EXPECT_TRUE(out.content() == expected);
                    EXPECT_TRUE(out.guardsIntact());
                }
            }
        }
    }

    // Changes to an LZFSE block that leave its output intact but break the integrity rules of its bit
    // streams: both streams must be consumed exactly (the L/M/D stream down to its 64 padding bits)
    // and padding bits must be zero.
    TEST(LzfseDecode, UnusedOrPaddingBitsInAPayloadAreRejected)
    {
        const Bytes original = fixtureStream("text4096"); // one bvx2 block, literal_bits = -3
        auto field = [&](int word, int shift, int bits) {
            std::uint64_t value = 0;
            std::memcpy(&value, original.data() + 8 + 8 * word, 8);
            return static_cast<std::size_t>((value >> shift) & ((std::uint64_t { 1 } << bits) - 1));
        };
        const std::size_t headerSize = field(2, 0, 32);
        const std::size_t literalBytes = field(0, 20, 20);
        ASSERT_EQ(field(0, 60, 3), 4u);

        auto withExtraLeadingByte = [&](std::size_t at, int word, int shift) {
            Bytes stream = original;
            stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), 0);
            std::uint64_t value = 0;
            std::memcpy(&value, stream.data() + 8 + 8 * word, 8);
            value += std::uint64_t { 1 } << shift; // one more payload byte
            std::memcpy(stream.data() + 8 + 8 * word, &value, 8);
            return stream;
        };
        Bytes paddingSet = original;
        paddingSet[headerSize + literalBytes - 1] |= 0x80;

        const struct {
            const char* what;
            Bytes stream;
        } cases[] = {
            { "literal payload with a byte left over", withExtraLeadingByte(headerSize, 0, 20) },
            { "L/M/D payload with a byte left over", withExtraLeadingByte(headerSize + literalBytes, 1, 40) },
            { "a literal padding bit set", paddingSet },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(lzfseDecodedSize(c.stream).ok());
            const LzfseError error = lzfseDecode(c.stream).error;
            EXPECT_NE(error, LzfseError::none);
            EXPECT_EQ(error, LzfseError::badPayload);
        }
    }

    // A table that leaves states unassigned (or assigns too many) is refused by the header walk
    // already. The bvx1 form stores each frequency as a plain u16, which makes such tables easy to
    // write: L at offset 50, M at 90, D at 130, literals at 258.
    TEST(LzfseDecode, FrequencyTablesMustAssignEveryState)
    {
        const Bytes original = fixtureStream("crafted_v1_text4096");
        const struct {
            const char* what;
            std::size_t tableOffset;
            int symbols;
            int change;
        } cases[] = {
            { "literal table one short", 258, 256, -1 },
            { "literal table one over", 258, 256, +1 },
            { "L table one short", 50, 20, -1 },
            { "M table one over", 90, 20, +1 },
            { "D table one short", 130, 64, -1 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Bytes stream = original;
            auto frequency = [&](std::size_t pos) { return stream[pos] | stream[pos + 1] << 8; };
            // The most frequent symbol, so that lowering it keeps it in the table.
            std::size_t at = c.tableOffset;
            for (int s = 0; s < c.symbols; ++s) {
                const std::size_t pos = c.tableOffset + 2 * static_cast<std::size_t>(s);
                if (frequency(pos) > frequency(at))
                    at = pos;
            }
            const int changed = frequency(at) + c.change;
            ASSERT_GT(changed, 0);
            stream[at] = static_cast<std::uint8_t>(changed);
            stream[at + 1] = static_cast<std::uint8_t>(changed >> 8);
            EXPECT_EQ(lzfseDecodedSize(stream).error, LzfseError::badHeader);
            GuardedOutput out(4096);
            EXPECT_EQ(lzfseDecodeInto(stream, out.span()).error, LzfseError::badHeader);
        }
    }

    // Each prefix is copied into a buffer of its own exact size, so that a read past its end is a
    // read past an allocation (which the sanitizer builds report).
    TEST(LzfseDecode, EveryTruncationIsRejected)
    {
        for (const char* name : { "text4096", "text4095", "crafted_multikind_a", "crafted_v1_text4096" }) {
            SCOPED_TRACE(name);
            const Bytes stream = fixtureStream(name);
            const std::size_t rawSize = fixtureRaw(name).size();
            for (std::size_t length = 0; length < stream.size(); ++length) {
                const Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
                const LzfseError error = lzfseDecode(prefix).error;
                EXPECT_NE(error, LzfseError::none) << "length " << length;
                GuardedOutput out(rawSize);
                EXPECT_FALSE(lzfseDecodeInto(prefix, out.span()).ok()) << "length " << length;
                ASSERT_TRUE(out.guardsIntact()) << "length " << length;
            }
        }
    }

    // Corrupt bytes anywhere give an answer, never a fault; whatever is accepted is consistent
    // across the entry points.
    TEST(LzfseDecode, RandomCorruptionsNeverFault)
    {
        std::mt19937 random(20240611);
        for (const char* name : { "text4096", "text4095", "crafted_multikind_a", "crafted_v1_text4096",
                 "crafted_lzvn_allops", "crafted_lzfse_maxvalues" }) {
            SCOPED_TRACE(name);
            const Bytes original = fixtureStream(name);
            const std::size_t rawSize = fixtureRaw(name).size();
            for (int round = 0; round < 600; ++round) {
                Bytes stream = original;
                const int edits = 1 + static_cast<int>(random() % 3);
                for (int i = 0; i < edits; ++i) {
                    const std::size_t at = random() % stream.size();
                    if (random() % 2 != 0)
                        stream[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    else
                        stream[at] = static_cast<std::uint8_t>(random());
                }
                const DecodeStatus declared = lzfseDecodedSize(stream);
                const Decoded decoded = lzfseDecode(stream, std::size_t { 64 } << 20);
                GuardedOutput out(rawSize);
                const DecodeStatus into = lzfseDecodeInto(stream, out.span());
                ASSERT_TRUE(out.guardsIntact()) << "round " << round;
                if (decoded.ok()) {
                    ASSERT_TRUE(declared.ok()) << "round " << round;
                    EXPECT_EQ(decoded.bytes.size(), declared.size) << "round " << round;
                    if (into.ok()) {
                        Bytes written = out.content();
                        written.resize(into.size);
                        EXPECT_TRUE(written == decoded.bytes) << "round " << round;
                    }
                } else {
                    EXPECT_TRUE(decoded.bytes.empty()) << "round " << round;
                    EXPECT_FALSE(into.ok()) << "round " << round;
                }
            }
        }
    }

} // namespace
} // namespace vesko::codec
