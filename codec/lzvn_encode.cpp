#include "codec/lzvn_encode.h"

#include "codec/little_endian.h"

#include "codec/lzfse_constants.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>

namespace vesko::codec::lzvn {

namespace {

    using Offset = std::ptrdiff_t;

    constexpr int kHashBits = 14;
    constexpr int kWays = 4;
    constexpr Offset kMaxDistance = lzfse::kLzvnMaxDistance;
    // Distances below this fit the two-byte small-distance instruction.
    constexpr Offset kSmallDistanceLimit = 0x600;
    constexpr Offset kMediumDistanceLimit = 1 << 14;
    constexpr Offset kMediumMatchLimit = 34;
    // With this many literals waiting and nothing to match, some are written out so that the
    // pending run stays short.
    constexpr Offset kLiteralBacklog = 400;
    constexpr Offset kLargeRunLimit = 271;
    constexpr Offset kSmallRunLimit = 15;
    // No match is searched for in the last bytes of the input.
    constexpr Offset kEndMargin = 8;

    using le::load32;

    // How many of the four bytes two little-endian words share from the lowest byte up.
    int commonLowBytes(std::uint32_t a, std::uint32_t b)
    {
        return std::countr_zero(a ^ b) >> 3;
    }

    std::uint32_t hashOf(std::uint32_t value)
    {
        // Only three bytes take part: a 3-byte agreement is already a usable match.
        const std::uint32_t v = value & 0xFFFFFF;
        return ((v * (1 + (1 << 6) + (1 << 12))) >> 12) & ((1 << kHashBits) - 1);
    }

    // The most recent positions with one hash, newest first, with the four bytes found there.
    struct alignas(32) Bucket {
        std::array<std::int32_t, kWays> position;
        std::array<std::uint32_t, kWays> value;
    };

    struct Match {
        Offset begin = 0;
        Offset end = 0;
        Offset length = 0; // 0: no match
        Offset distance = 0;
        Offset gain = 0; // match bytes minus the bytes the instruction spends on the distance
    };

    class Encoder {
    public:
        Encoder(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
            : m_src(data.data())
            , m_size(static_cast<Offset>(data.size()))
            , m_out(out)
            , m_table(std::make_unique_for_overwrite<Bucket[]>(std::size_t { 1 } << kHashBits))
        {
            // Every slot starts as a real (if useless) entry for position 0, so no slot needs a
            // validity test.
            Bucket initial;
            for (int k = 0; k < kWays; ++k) {
                initial.position[k] = 0;
                initial.value[k] = load32(m_src);
            }
            std::fill_n(m_table.get(), std::size_t { 1 } << kHashBits, initial);
        }

        void run()
        {
            for (Offset p = 0; p < m_size - kEndMargin; ++p) {
                const std::uint32_t value = load32(m_src + p);
                Bucket& bucket = m_table[hashOf(value)];
                const Bucket seen = bucket;
                bucket.position
                    = { static_cast<std::int32_t>(p), seen.position[0], seen.position[1], seen.position[2] };
                bucket.value = { value, seen.value[0], seen.value[1], seen.value[2] };
                if (p < m_literal)
                    continue;
                decide(p, bestMatchAt(p, value, seen));
            }
            // A match still pending here is dropped: its bytes go out as literals.
            emitLiterals(m_size - m_literal);
            const std::uint8_t eos[8] = { 0x06, 0, 0, 0, 0, 0, 0, 0 };
            m_out.insert(m_out.end(), eos, eos + 8);
        }

    private:
        Match bestMatchAt(Offset p, std::uint32_t value, const Bucket& seen) const
        {
            Match best;
            for (int k = 0; k < kWays; ++k) {
                const Offset distance = p - seen.position[k];
                if (distance > 0 && distance <= kMaxDistance)
                    consider(best, p, distance, commonLowBytes(value, seen.value[k]), false);
            }
            if (m_previousDistance != 0) {
                const std::uint32_t there = load32(m_src + p - m_previousDistance);
                consider(best, p, m_previousDistance, commonLowBytes(value, there), true);
            }
            return best;
        }

        void consider(Match& best, Offset p, Offset distance, int common, bool repeatsDistance) const
        {
            if (common < 3)
                return;
            Match m;
            m.begin = p;
            m.end = p + common;
            m.distance = distance;
            if (common == 4) {
                while (m.end + 4 < m_size) {
                    const int more = commonLowBytes(load32(m_src + m.end), load32(m_src + m.end - distance));
                    m.end += more;
                    if (more < 4)
                        break;
                }
            }
            while (m.begin > m_literal && m.begin - distance > 0
                && m_src[m.begin - 1] == m_src[m.begin - 1 - distance])
                --m.begin;
            m.length = m.end - m.begin;
            if (repeatsDistance)
                m.gain = m.length - 1;
            else
                m.gain = m.length - (distance < kSmallDistanceLimit ? 2 : 3);
            // An equal gain only wins if it reaches clearly further.
            if (m.gain > best.gain || (m.gain == best.gain && m.end > best.end + 1))
                best = m;
        }

        void decide(Offset p, const Match& incoming)
        {
            if (incoming.length == 0) {
                if (p - m_literal >= kLiteralBacklog) {
                    if (m_pending.length != 0) {
                        emitMatch(m_pending);
                        m_pending = {};
                    } else {
                        emitLiterals(kLargeRunLimit);
                    }
                }
                return;
            }
            if (m_pending.length == 0) {
                m_pending = incoming;
                return;
            }
            if (m_pending.end <= incoming.begin) {
                emitMatch(m_pending);
                m_pending = incoming;
                return;
            }
            emitMatch(incoming.gain > m_pending.gain ? incoming : m_pending);
            m_pending = {};
        }

        void put(std::uint8_t byte) { m_out.push_back(byte); }

        void putLiteralBytes(Offset count)
        {
            m_out.insert(m_out.end(), m_src + m_literal, m_src + m_literal + count);
            m_literal += count;
        }

        // Literal-only instructions for `count` waiting literals, leaving `keep` of them for the
        // instruction that follows.
        void emitLiteralRuns(Offset count, Offset keep)
        {
            while (count > kSmallRunLimit) {
                const Offset run = std::min(count, kLargeRunLimit);
                put(0xE0);
                put(static_cast<std::uint8_t>(run - 16));
                putLiteralBytes(run);
                count -= run;
            }
            if (count > keep) {
                put(static_cast<std::uint8_t>(0xE0 + count));
                putLiteralBytes(count);
            }
        }

        void emitLiterals(Offset count) { emitLiteralRuns(count, 0); }

        void emitMatch(const Match& match)
        {
            Offset literals = match.begin - m_literal;
            emitLiteralRuns(literals, 3);
            literals = match.begin - m_literal;
            const Offset distance = match.distance;
            // The first part of the match shares an instruction with the last 0..3 literals.
            Offset first = std::min(match.length, 10 - 2 * literals);
            Offset rest = match.length - first;
            const auto ll = static_cast<std::uint8_t>(literals << 6);
            if (distance == m_previousDistance) {
                if (literals == 0)
                    put(static_cast<std::uint8_t>(0xF0 + first));
                else
                    put(static_cast<std::uint8_t>(ll | (first - 3) << 3 | 6));
            } else if (distance < kSmallDistanceLimit) {
                put(static_cast<std::uint8_t>(ll | (first - 3) << 3 | distance >> 8));
                put(static_cast<std::uint8_t>(distance));
            } else if (distance >= kMediumDistanceLimit || rest == 0 || first + rest > kMediumMatchLimit) {
                put(static_cast<std::uint8_t>(ll | (first - 3) << 3 | 7));
                put(static_cast<std::uint8_t>(distance));
                put(static_cast<std::uint8_t>(distance >> 8));
            } else {
                // The medium form carries the whole match.
                const Offset m = first + rest - 3;
                rest = 0;
                put(static_cast<std::uint8_t>(0xA0 | literals << 3 | m >> 2));
                const Offset word = distance << 2 | (m & 3);
                put(static_cast<std::uint8_t>(word));
                put(static_cast<std::uint8_t>(word >> 8));
            }
            putLiteralBytes(literals);
            while (rest > kSmallRunLimit) {
                const Offset run = std::min(rest, kLargeRunLimit);
                put(0xF0);
                put(static_cast<std::uint8_t>(run - 16));
                rest -= run;
            }
            if (rest > 0)
                put(static_cast<std::uint8_t>(0xF0 + rest));
            m_previousDistance = distance;
            m_literal = match.end;
        }

        const std::uint8_t* m_src;
        Offset m_size;
        std::vector<std::uint8_t>& m_out;
        std::unique_ptr<Bucket[]> m_table;
        Offset m_literal = 0; // first input byte not yet written out
        Offset m_previousDistance = 0;
        Match m_pending;
    };

} // namespace

void encodePayload(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    assert(data.size() >= 8 && data.size() < (std::size_t { 1 } << 31));
    Encoder(data, out).run();
}

} // namespace vesko::codec::lzvn
