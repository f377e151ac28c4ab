/*
 * Splits an address by position, converts the host and percent-encodes the rest, then joins the
 * pieces in their old order. Text without "://" has no host to find and is percent-encoded whole.
 */
#include "platform/gtk/window/web_address.h"

#include <glib.h>

#include <algorithm>

namespace vesko::platform::gtk {

namespace {

    bool isAscii(std::string_view text)
    {
        // The cast matters where char is signed: bytes past ASCII would be negative and pass the
        // test.
        return std::all_of(
            text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // Works byte by byte, so UTF-8 "é" (C3 A9) becomes "%C3%A9". ASCII is copied as it is, and an
    // existing "%20" is not encoded twice.
    void appendEncoded(std::string& into, std::string_view text)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                into += c;
                continue;
            }
            into += '%';
            into += kHex[byte >> 4];
            into += kHex[byte & 0xf];
        }
    }

} // namespace

std::string asciiAddress(std::string_view address)
{
    if (isAscii(address))
        return std::string(address);
    // SCHEME://[USER@]HOST[:PORT]REST, where REST starts at the first "/", "?" or "#".
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        std::string encoded;
        appendEncoded(encoded, address);
        return encoded;
    }
    const std::size_t authorityStart = scheme + 3;
    // With no delimiter find_first_of gives npos, and min turns that into the end of the text.
    const std::size_t authorityEnd = std::min(address.find_first_of("/?#", authorityStart), address.size());
    std::string_view authority = address.substr(authorityStart, authorityEnd - authorityStart);
    const std::size_t at = authority.rfind('@');
    // Keeps the "@", so the pieces can be joined without adding it back.
    const std::string_view user
        = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
    std::string_view hostAndPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    const std::size_t colon = hostAndPort.rfind(':');
    const bool bracketed = !hostAndPort.empty() && hostAndPort.front() == '[';
    std::string_view host = hostAndPort;
    std::string_view port;
    // Colons inside a bracketed IPv6 address are no port separator, so such a host keeps its port
    // in `host`. Otherwise "bücher.de:80" splits into "bücher.de" and ":80".
    if (!bracketed && colon != std::string_view::npos) {
        host = hostAndPort.substr(0, colon);
        port = hostAndPort.substr(colon);
    }
    std::string asciiHost(host);
    if (!isAscii(host)) {
        // Needs a null-terminated string, which a view does not promise, hence the copy in
        // `asciiHost`.
        g_autofree char* idna = g_hostname_to_ascii(asciiHost.c_str());
        if (!idna)
            return std::string(address);
        asciiHost = idna;
    }
    std::string encoded(address.substr(0, authorityStart));
    appendEncoded(encoded, user);
    encoded += asciiHost;
    encoded += port;
    appendEncoded(encoded, address.substr(authorityEnd));
    return encoded;
}

} // namespace vesko::platform::gtk
