// Encoding of one LZVN ('bvxn') block payload, the way the reference encoder does it for short
// inputs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vesko::codec::lzvn {

// Appends to `out` the instruction stream, ending with its end-of-block instruction, that decodes
// to `data` with no history before it. `data` holds at least 8 and fewer than 2^31 bytes (the
// format's own LZVN blocks are used below 4096).
void encodePayload(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

} // namespace vesko::codec::lzvn
