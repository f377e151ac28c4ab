#include "codec/lzfse.h"

namespace vesko::codec {

std::string_view describe(LzfseError) { return "not yet"; }
DecodeStatus lzfseDecodedSize(std::span<const std::uint8_t>) { return { LzfseError::badMagic, 0 }; }
DecodeStatus lzfseDecodeInto(std::span<const std::uint8_t>, std::span<std::uint8_t>) { return { LzfseError::badMagic, 0 }; }
std::optional<std::vector<std::uint8_t>> lzfseDecode(std::span<const std::uint8_t>, LzfseError* error, std::size_t)
{
    if (error)
        *error = LzfseError::badMagic;
    return std::nullopt;
}

} // namespace vesko::codec
