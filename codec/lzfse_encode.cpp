#include "codec/fse_encode.h"

#include "codec/little_endian.h"
#include "codec/lzfse.h"
#include "codec/lzfse_constants.h"
#include "codec/lzvn_encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace vesko::codec {

namespace {

    using namespace lzfse;
    using Offset = std::ptrdiff_t;

    // Below this size a stream is stored; below kLzfseThreshold it is LZVN-coded.
    constexpr std::size_t kLzvnThreshold = 8;
    constexpr std::size_t kLzfseThreshold = 4096;

    constexpr int kHashBits = 14;
    constexpr int kWays = 4;
    // A match at least this long is taken at once, without waiting for a better one to overlap it.
    constexpr Offset kGoodMatch = 40;
    constexpr Offset kMaxMatchLength = 100 * static_cast<Offset>(kMaxM);
    // With this many literals waiting and nothing to match, some are written out so that the run
    // cannot outgrow a block.
    constexpr Offset kLiteralBacklog = 8 * static_cast<Offset>(kMaxL);
    // No match starts in the last bytes of the input, so that match extension can always read eight
    // bytes at a time.
    constexpr Offset kEndMargin = 8;
    // A match's triples go into the current block only while this much room is left, the margins the
    // reference encoder keeps. Its block boundaries, and so its output, depend on them.
    constexpr std::uint32_t kTripleMargin = 9;
    constexpr std::uint32_t kLiteralMargin = 16;

    // Slots that have never been written hold a position farther back than any match may reach.
    constexpr std::int32_t kNoPosition = -static_cast<std::int32_t>(kMaxD) - 1;
    // The history table keeps 32-bit positions relative to a base that moves forward before they
    // overflow. Entries that fall out of match range on the way are all alike (never a candidate),
    // so the move changes no decision and inputs of any size are parsed as one.
    constexpr Offset kRebaseDistance = Offset { 1 } << 30;

    // Upper bounds of a block's parts: header with the largest table codes, 10 bits per literal
    // (plus padding) and 54 bits per triple after the 8 leading zero bytes, each with room for the bit
    // writer's 8-byte stores.
    constexpr std::size_t kMaxHeaderBytes = kV2FixedHeaderSize + (kFrequencyCount * 14 + 7) / 8 + 8;
    constexpr std::size_t kMaxLiteralPayloadBytes = ((kMaxLiterals + 3) * 10 + 7) / 8 + 8;
    constexpr std::size_t kMaxLmdPayloadBytes = 8 + (kMaxMatches * 54 + 7) / 8 + 8;
    constexpr std::size_t kMaxBlockBytes = kMaxHeaderBytes + kMaxLiteralPayloadBytes + kMaxLmdPayloadBytes;

    using le::load32;
    using le::load64;
    using le::store32;
    using le::store64;

    void append32(std::vector<std::uint8_t>& out, std::uint32_t v)
    {
        const std::size_t at = out.size();
        out.resize(at + 4);
        store32(out.data() + at, v);
    }

    std::uint32_t hashOf(std::uint32_t value)
    {
        return (value * 2654435761u) >> (32 - kHashBits);
    }

    int lSymbol(std::uint32_t l)
    {
        if (l < 16)
            return static_cast<int>(l);
        return l < 20 ? 16 : l < 28 ? 17 : l < 60 ? 18 : 19;
    }

    int mSymbol(std::uint32_t m)
    {
        if (m < 16)
            return static_cast<int>(m);
        return m < 24 ? 16 : m < 56 ? 17 : m < 312 ? 18 : 19;
    }

    // Symbol 4k + j covers 2^k values from 4 * (2^k - 1) + j * 2^k on.
    int dSymbol(std::uint32_t d)
    {
        const int k = std::bit_width((d + 4) >> 2) - 1;
        const int j = static_cast<int>((d + 4 - (std::uint32_t { 4 } << k)) >> k);
        return 4 * k + j;
    }

    // The prefix code of a frequency value in a v2 header, as (code word, length in bits).
    std::pair<std::uint32_t, int> frequencyCode(std::uint32_t v)
    {
        switch (v) {
        case 0:
            return { 0, 2 };
        case 1:
            return { 2, 2 };
        case 2:
            return { 1, 3 };
        case 3:
            return { 5, 3 };
        default:
            break;
        }
        if (v < 8)
            return { 3 + 8 * (v - 4), 5 };
        if (v < 24)
            return { 7 + 16 * (v - 8), 8 };
        return { 15 + 16 * (v - 24), 14 };
    }

    void appendStored(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data)
    {
        // One block for any input this format can describe in one; larger inputs take several.
        constexpr std::size_t kMaxStoredBlock = 0xFFFFFFFF;
        do {
            const std::size_t chunk = std::min(data.size(), kMaxStoredBlock);
            append32(out, kUncompressedMagic);
            append32(out, static_cast<std::uint32_t>(chunk));
            out.insert(out.end(), data.begin(), data.begin() + static_cast<Offset>(chunk));
            data = data.subspan(chunk);
        } while (!data.empty());
    }

    std::size_t storedSize(std::size_t n)
    {
        const std::size_t blocks = n == 0 ? 1 : (n + 0xFFFFFFFE) / 0xFFFFFFFF;
        return n + blocks * kUncompressedHeaderSize + 4;
    }

    std::vector<std::uint8_t> storedStream(std::span<const std::uint8_t> data)
    {
        std::vector<std::uint8_t> out;
        out.reserve(storedSize(data.size()));
        appendStored(out, data);
        append32(out, kEndOfStreamMagic);
        return out;
    }

    // The LZFSE ('bvx2') encoder: the match finder and parser feed triples into a block buffer that
    // is entropy-coded whenever it is full. Positions are 64-bit, so no input needs to be cut up.
    class LzfseEncoder {
    public:
        // Encodes the whole input into `out`; gives up (returns false) as soon as the blocks
        // written outgrow `budget` bytes.
        bool encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out, std::size_t budget)
        {
            m_src = data.data();
            m_size = static_cast<Offset>(data.size());
            m_out = &out;
            m_budget = budget;
            m_base = 0;
            for (Bucket& b : m_table) {
                b.position.fill(kNoPosition);
                b.value.fill(0);
            }
            parse();
            return !m_overBudget;
        }

    private:
        // Half a cache line, so that each lookup touches one line.
        struct alignas(32) Bucket {
            std::array<std::int32_t, kWays> position; // newest first, relative to m_base
            std::array<std::uint32_t, kWays> value; // the four bytes at each position
        };

        struct Match {
            Offset pos = 0;
            Offset ref = 0; // source position
            Offset length = 0; // 0: no match
        };

        void parse()
        {
            Match pending;
            for (Offset p = 0; p < m_size - kEndMargin && !m_overBudget; ++p) {
                const std::uint32_t value = load32(m_src + p);
                if (p - m_base >= kRebaseDistance)
                    rebase(p);
                Bucket& bucket = m_table[hashOf(value)];
                const Bucket seen = bucket;
                bucket.position = { static_cast<std::int32_t>(p - m_base), seen.position[0], seen.position[1],
                    seen.position[2] };
                bucket.value = { value, seen.value[0], seen.value[1], seen.value[2] };
                if (p < m_literal)
                    continue;

                Match incoming = longestMatchAt(p, value, seen);
                if (incoming.length == 0) {
                    if (p - m_literal > kLiteralBacklog) {
                        if (pending.length != 0) {
                            emitMatch(pending);
                            pending = {};
                        } else {
                            emitLiterals(kMaxL);
                        }
                    }
                    continue;
                }
                incoming.length = std::min(incoming.length, kMaxMatchLength);
                while (incoming.pos > m_literal && incoming.ref > 0
                    && m_src[incoming.ref - 1] == m_src[incoming.pos - 1]) {
                    --incoming.pos;
                    --incoming.ref;
                    ++incoming.length;
                }

                if (incoming.length >= kGoodMatch) {
                    emitMatch(incoming);
                    pending = {};
                } else if (pending.length == 0) {
                    pending = incoming;
                } else if (pending.pos + pending.length <= incoming.pos) {
                    emitMatch(pending);
                    pending = incoming;
                } else {
                    emitMatch(incoming.length > pending.length ? incoming : pending);
                    pending = {};
                }
            }
            if (m_overBudget)
                return;
            if (pending.length != 0)
                emitMatch(pending);
            if (m_literal < m_size)
                emitLiterals(m_size - m_literal);
            writeBlock();
        }

        void rebase(Offset base)
        {
            const Offset shift = base - m_base;
            for (Bucket& b : m_table) {
                for (std::int32_t& position : b.position)
                    position = static_cast<std::int32_t>(std::max<Offset>(position - shift, kNoPosition));
            }
            m_base = base;
        }

        Match longestMatchAt(Offset p, std::uint32_t value, const Bucket& seen) const
        {
            Match best;
            best.pos = p;
            // Extension stops 8 bytes before the end but may overshoot that by up to 7 bytes. It also
            // stops at the longest match the parser keeps: on a long run every candidate would
            // otherwise be followed to the run's end at each match, quadratic in the run's length.
            // Candidates that both reach that length are alike to the parser, and the newest stays.
            const Offset limit = std::min(m_size - p - kEndMargin, kMaxMatchLength);
            for (int k = 0; k < kWays; ++k) {
                const Offset ref = m_base + seen.position[k];
                if (seen.value[k] != value || p - ref > static_cast<Offset>(kMaxD))
                    continue;
                Offset length = 4;
                while (length < limit) {
                    const std::uint64_t diff = load64(m_src + ref + length) ^ load64(m_src + p + length);
                    if (diff != 0) {
                        length += std::countr_zero(diff) >> 3;
                        break;
                    }
                    length += 8;
                }
                // Among equal lengths the newest (nearest) candidate stays.
                if (length > best.length) {
                    best.length = length;
                    best.ref = ref;
                }
            }
            return best;
        }

        void emitLiterals(Offset count)
        {
            const Offset end = m_literal + count;
            emitMatch({ end, end - 1, 0 });
        }

        // Calls fn(l, m, d, literals) for each triple of a match (or, with length 0, of a literal run)
        // cut to the field limits.
        template <typename Fn> void forEachTriple(const Match& match, Fn&& fn) const
        {
            Offset l = match.pos - m_literal;
            Offset m = match.length;
            const auto d = static_cast<std::uint32_t>(match.pos - match.ref);
            const std::uint8_t* literals = m_src + m_literal;
            while (l > static_cast<Offset>(kMaxL)) {
                fn(kMaxL, 0u, 1u, literals);
                literals += kMaxL;
                l -= kMaxL;
            }
            while (m > static_cast<Offset>(kMaxM)) {
                fn(static_cast<std::uint32_t>(l), kMaxM, d, literals);
                literals += l;
                l = 0;
                m -= kMaxM;
            }
            if (l > 0 || m > 0)
                fn(static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(m), d, literals);
        }

        void emitMatch(const Match& match)
        {
            // All triples of a match go into one block, the way the reference encoder places them.
            std::size_t triples = 0;
            std::size_t literals = 0;
            forEachTriple(match, [&](std::uint32_t l, std::uint32_t, std::uint32_t, const std::uint8_t*) {
                ++triples;
                literals += l;
            });
            if (!fits(triples, literals))
                writeBlock();
            // The literal backlog rule keeps waiting literals near 2 520 and a match has at most
            // about a hundred triples, so this always fits an empty block. Should it not, the
            // triples are spread over blocks rather than overflowing one.
            const bool spread = !fits(triples, literals);
            forEachTriple(
                match, [&](std::uint32_t l, std::uint32_t m, std::uint32_t d, const std::uint8_t* from) {
                    if (spread && !fits(1, l))
                        writeBlock();
                    pushTriple(l, m, d, from);
                });
            m_literal = match.pos + match.length;
        }

        bool fits(std::size_t triples, std::size_t literals) const
        {
            // The margin applies to the last triple of the group, the others come before it.
            return m_matches + triples + (kTripleMargin - 1) <= kMaxMatches
                && m_literals + literals + kLiteralMargin <= kMaxLiterals;
        }

        void pushTriple(std::uint32_t l, std::uint32_t m, std::uint32_t d, const std::uint8_t* literals)
        {
            std::memcpy(m_literalBuffer.data() + m_literals, literals, l);
            m_literals += l;
            m_l[m_matches] = static_cast<std::uint16_t>(l);
            m_m[m_matches] = static_cast<std::uint16_t>(m);
            m_d[m_matches] = d;
            ++m_matches;
        }

        void writeBlock();

        const std::uint8_t* m_src = nullptr;
        Offset m_size = 0;
        std::vector<std::uint8_t>* m_out = nullptr;
        std::size_t m_budget = 0;
        bool m_overBudget = false;
        Offset m_literal = 0; // first input byte not yet in a triple

        Offset m_base = 0;
        std::array<Bucket, std::size_t { 1 } << kHashBits> m_table;

        // The block being filled.
        std::uint32_t m_literals = 0;
        std::uint32_t m_matches = 0;
        std::array<std::uint8_t, kMaxLiterals + 4> m_literalBuffer;
        std::array<std::uint16_t, kMaxMatches> m_l;
        std::array<std::uint16_t, kMaxMatches> m_m;
        std::array<std::uint32_t, kMaxMatches> m_d;
    };

    void LzfseEncoder::writeBlock()
    {
        if (m_literals == 0 && m_matches == 0)
            return;
        // The decoder works in groups of four literals; the padding is never referenced.
        while (m_literals % 4 != 0)
            m_literalBuffer[m_literals++] = 0;

        std::array<std::uint32_t, kLSymbols> lCount {};
        std::array<std::uint32_t, kMSymbols> mCount {};
        std::array<std::uint32_t, kDSymbols> dCount {};
        std::array<std::uint32_t, kLiteralSymbols> literalCount {};
        std::uint32_t previous = 0;
        std::uint64_t rawBytes = 0;
        for (std::uint32_t i = 0; i < m_matches; ++i) {
            // A distance equal to the one before is coded as 0, "repeat".
            if (m_d[i] == previous)
                m_d[i] = 0;
            else
                previous = m_d[i];
            ++lCount[lSymbol(m_l[i])];
            ++mCount[mSymbol(m_m[i])];
            ++dCount[dSymbol(m_d[i])];
            rawBytes += m_l[i] + m_m[i];
        }
        for (std::uint32_t i = 0; i < m_literals; ++i)
            ++literalCount[m_literalBuffer[i]];

        std::array<std::uint16_t, kFrequencyCount> freq {};
        const std::span<std::uint16_t> lFreq(freq.data(), kLSymbols);
        const std::span<std::uint16_t> mFreq(lFreq.data() + kLSymbols, kMSymbols);
        const std::span<std::uint16_t> dFreq(mFreq.data() + kMSymbols, kDSymbols);
        const std::span<std::uint16_t> literalFreq(dFreq.data() + kDSymbols, kLiteralSymbols);
        fse::normalizeFrequencies(lCount, kLStates, lFreq);
        fse::normalizeFrequencies(mCount, kMStates, mFreq);
        fse::normalizeFrequencies(dCount, kDStates, dFreq);
        fse::normalizeFrequencies(literalCount, kLiteralStates, literalFreq);

        std::array<fse::EncoderEntry, kLSymbols> lTable;
        std::array<fse::EncoderEntry, kMSymbols> mTable;
        std::array<fse::EncoderEntry, kDSymbols> dTable;
        std::array<fse::EncoderEntry, kLiteralSymbols> literalTable;
        fse::buildEncoderTable(lFreq, kLStates, lTable);
        fse::buildEncoderTable(mFreq, kMStates, mTable);
        fse::buildEncoderTable(dFreq, kDStates, dTable);
        fse::buildEncoderTable(literalFreq, kLiteralStates, literalTable);

        std::vector<std::uint8_t>& out = *m_out;
        const std::size_t start = out.size();
        out.resize(start + kMaxBlockBytes);
        std::uint8_t* const header = out.data() + start;

        fse::BitWriter tables(header + kV2FixedHeaderSize);
        for (std::uint16_t f : freq) {
            const auto [code, bits] = frequencyCode(f);
            tables.push(code, bits);
            tables.flush();
        }
        tables.finish();
        const std::size_t headerSize = kV2FixedHeaderSize + tables.size();

        // Literals are coded last to first so that the decoder, reading backward, gets them in order.
        fse::BitWriter literalStream(header + headerSize);
        std::array<int, 4> literalState {};
        for (std::uint32_t i = m_literals; i > 0;) {
            i -= 4;
            for (int j = 3; j >= 0; --j)
                fse::encode(literalState[j], literalTable[m_literalBuffer[i + j]], literalStream);
            literalStream.flush();
        }
        const int literalBits = literalStream.finish();
        const std::size_t literalBytes = literalStream.size();

        fse::BitWriter lmdStream(header + headerSize + literalBytes);
        // Leading zero bytes let the decoder refill whole words without reading before the payload.
        lmdStream.push(0, 32);
        lmdStream.flush();
        lmdStream.push(0, 32);
        lmdStream.flush();
        int lState = 0;
        int mState = 0;
        int dState = 0;
        for (std::uint32_t i = m_matches; i > 0;) {
            --i;
            const int ds = dSymbol(m_d[i]);
            lmdStream.push(m_d[i] - static_cast<std::uint32_t>(kDBase[ds]), kDExtraBits[ds]);
            fse::encode(dState, dTable[ds], lmdStream);
            const int ms = mSymbol(m_m[i]);
            lmdStream.push(m_m[i] - static_cast<std::uint32_t>(kMBase[ms]), kMExtraBits[ms]);
            fse::encode(mState, mTable[ms], lmdStream);
            const int ls = lSymbol(m_l[i]);
            lmdStream.push(m_l[i] - static_cast<std::uint32_t>(kLBase[ls]), kLExtraBits[ls]);
            fse::encode(lState, lTable[ls], lmdStream);
            lmdStream.flush();
        }
        const int lmdBits = lmdStream.finish();
        const std::size_t lmdBytes = lmdStream.size();

        store32(header, kV2Magic);
        store32(header + 4, static_cast<std::uint32_t>(rawBytes));
        store64(header + 8,
            m_literals | static_cast<std::uint64_t>(literalBytes) << 20
                | static_cast<std::uint64_t>(m_matches) << 40
                | static_cast<std::uint64_t>(literalBits + 7) << 60);
        store64(header + 16,
            static_cast<std::uint64_t>(literalState[0]) | static_cast<std::uint64_t>(literalState[1]) << 10
                | static_cast<std::uint64_t>(literalState[2]) << 20
                | static_cast<std::uint64_t>(literalState[3]) << 30
                | static_cast<std::uint64_t>(lmdBytes) << 40 | static_cast<std::uint64_t>(lmdBits + 7) << 60);
        store64(header + 24,
            headerSize | static_cast<std::uint64_t>(lState) << 32 | static_cast<std::uint64_t>(mState) << 42
                | static_cast<std::uint64_t>(dState) << 52);
        out.resize(start + headerSize + literalBytes + lmdBytes);

        m_literals = 0;
        m_matches = 0;
        if (out.size() > m_budget)
            m_overBudget = true;
    }

} // namespace

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> data)
{
    const std::size_t n = data.size();
    if (n < kLzvnThreshold)
        return storedStream(data);

    std::vector<std::uint8_t> out;
    if (n < kLzfseThreshold) {
        out.resize(kLzvnHeaderSize);
        lzvn::encodePayload(data, out);
        const std::size_t payload = out.size() - kLzvnHeaderSize;
        // The reference stores only when the payload alone does not beat the input; comparing
        // whole blocks also stores the few inputs whose LZVN block would be up to 4 bytes larger.
        if (kLzvnHeaderSize + payload >= kUncompressedHeaderSize + n)
            return storedStream(data);
        store32(out.data(), kLzvnMagic);
        store32(out.data() + 4, static_cast<std::uint32_t>(n));
        store32(out.data() + 8, static_cast<std::uint32_t>(payload));
        append32(out, kEndOfStreamMagic);
        return out;
    }

    // A stream larger than the stored form is not worth writing; stop as soon as the blocks
    // alone (without the 4-byte end marker) pass that size.
    const std::size_t budget = storedSize(n) - 4;
    out.reserve(kMaxBlockBytes);
    auto encoder = std::make_unique_for_overwrite<LzfseEncoder>();
    if (!encoder->encode(data, out, budget))
        return storedStream(data);
    append32(out, kEndOfStreamMagic);
    return out;
}

} // namespace vesko::codec
