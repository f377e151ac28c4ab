#include "codec/lzfse.h"

namespace vesko::codec {

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t>) { return {}; }

} // namespace vesko::codec
