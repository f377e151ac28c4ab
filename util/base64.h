// Base64 (RFC 4648, the standard alphabet with padding), for keys and signatures: written by the
// release tool, read back by the updater from a feed and the bundle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesko {

inline std::string encodeBase64(std::span<const std::uint8_t> bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(4 * ((bytes.size() + 2) / 3));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const unsigned group = (unsigned { bytes[i] } << 16)
            | (left > 1 ? unsigned { bytes[i + 1] } << 8 : 0u) | (left > 2 ? unsigned { bytes[i + 2] } : 0u);
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back(left > 2 ? kAlphabet[group & 63] : '=');
    }
    return text;
}

// The bytes of strict base64: padding required, blanks (space, tab, line breaks) ignored, and
// one form only (the bits that padding leaves over are zero); none for anything else.
inline std::optional<std::string> decodeBase64(std::string_view text)
{
    auto value = [](char c) {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string compact;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact.push_back(c);
    }
    if (compact.empty() || compact.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < compact.size(); i += 4) {
        const bool last = i + 4 == compact.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            char c = compact[i + j];
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding || (values[j] = value(c)) < 0)
                return std::nullopt; // a character after padding, or not of the alphabet
        }
        const unsigned group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        out.push_back(static_cast<char>(group >> 16));
        if (padding < 2)
            out.push_back(static_cast<char>((group >> 8) & 0xff));
        if (padding < 1)
            out.push_back(static_cast<char>(group & 0xff));
        if ((padding == 1 && (values[2] & 0x3)) || (padding == 2 && (values[1] & 0xf)))
            return std::nullopt;
    }
    return out;
}

} // namespace vesko
