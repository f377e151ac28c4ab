// Decoding of one LZVN ('bvxn') block payload.
#pragma once

#include "codec/lzfse.h"

#include <cstdint>

namespace vesko::codec::lzvn {

// Executes the instructions in [in, inEnd) and writes exactly the bytes [out, outEnd), where
// outBegin is the start of the whole output (the history that matches may reach into). Succeeds
// only if the payload ends with its end-of-block instruction exactly at inEnd and the output
// fills [out, outEnd) exactly. Never touches memory outside [in, inEnd) and [outBegin, outEnd).
LzfseError decodeBlock(const std::uint8_t* in, const std::uint8_t* inEnd, const std::uint8_t* outBegin,
    std::uint8_t* out, std::uint8_t* outEnd);

} // namespace vesko::codec::lzvn
