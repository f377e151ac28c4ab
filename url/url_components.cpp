/*
 * Splits URL text into parts that stay encoded exactly as written, and joins such parts back into
 * text. Parsing consumes a shrinking view from the left: scheme, authority, path, query, fragment,
 * each step leaving the delimiter that the next one tests. Decoding happens only when a decoded
 * accessor is called, after the split, so an escaped delimiter never moves a boundary. The setters
 * encode before storing, which lets the join copy every part verbatim and check only for
 * combinations that would read back differently.
 */
#include "url/url_components.h"

#include "util/utf8.h"

#include <cstdint>

namespace vesko::url {

namespace {

    // unreserved and sub-delims of RFC 3986
    constexpr std::string_view kHostAllowed
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=";
    // The host's set plus ":", "@" and "/". "?" and "#" stay out, so a path that is set cannot run
    // into the query or fragment.
    constexpr std::string_view kPathAllowed
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/";

    bool isAlpha(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    // The value 0 to 15 of a hexadecimal digit, or -1 for any other character, which percentDecode
    // takes as "not an escape".
    int hexValue(char c)
    {
        if (isDigit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool isValidScheme(std::string_view scheme)
    {
        if (scheme.empty() || !isAlpha(scheme.front()))
            return false;
        for (char c : scheme) {
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
                return false;
        }
        return true;
    }

    // True for empty text as well, so parse accepts "host:" and keeps a port that is present but
    // empty; string() then writes the ":" back.
    bool isAllDigits(std::string_view text)
    {
        for (char c : text) {
            if (!isDigit(c))
                return false;
        }
        return true;
    }

} // namespace

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "%41" at index 0, 2 < 3 holds and gives "A",
        // while in "%4" 2 < 2 fails and the "%" is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    // Checked once everything is decoded, because one character may span several escapes
    // ("%C3%A9") whose single bytes are not UTF-8.
    if (!vesko::isUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::string percentEncode(std::string_view text, std::string_view allowed)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        if (allowed.find(c) != std::string_view::npos) {
            encoded.push_back(c);
            continue;
        }
        // Where char is signed, a byte above 0x7F is negative and would index outside kHex. As
        // unsigned, 0xE9 gives 14 and 9, written "%E9".
        auto byte = static_cast<unsigned char>(c);
        encoded.push_back('%');
        encoded.push_back(kHex[byte >> 4]);
        encoded.push_back(kHex[byte & 0xF]);
    }
    return encoded;
}

std::optional<UrlComponents> UrlComponents::parse(std::string_view text)
{
    UrlComponents url;

    // Whichever delimiter comes first decides: in "a/b:c" the "/" does, so the ":" is left to the
    // path.
    std::size_t schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && text[schemeEnd] == ':') {
        // A ":" in the first segment can only end a scheme: a relative reference may not hold
        // one there.
        std::string_view scheme = text.substr(0, schemeEnd);
        if (!isValidScheme(scheme))
            return std::nullopt;
        url.m_scheme = std::string(scheme);
        text.remove_prefix(schemeEnd + 1);
    }

    if (text.starts_with("//")) {
        std::size_t authorityEnd = text.find_first_of("/?#", 2);
        std::string_view authority
            = text.substr(2, authorityEnd == std::string_view::npos ? text.npos : authorityEnd - 2);
        // What remains is empty or begins with "/", "?" or "#", so a parsed path beside an
        // authority meets string()'s rule for it.
        text.remove_prefix(authorityEnd == std::string_view::npos ? text.size() : authorityEnd);

        // The last "@" ends the user information, as browsers read it, so that a stray "@" in
        // it cannot move the host.
        if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            url.m_user = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::optional<std::string_view> port;
        if (authority.starts_with('[')) {
            // An IP literal holds ":" of its own; only what follows its "]" can be a port.
            std::size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':')
                    return std::nullopt;
                port = after.substr(1);
            }
        } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (port && !isAllDigits(*port))
            return std::nullopt;
        url.m_host = std::string(host);
        if (port)
            url.m_port = std::string(*port);
    }

    std::size_t pathEnd = text.find_first_of("?#");
    url.m_path = std::string(text.substr(0, pathEnd));
    if (pathEnd == std::string_view::npos)
        return url;
    // The text now begins with "?" or "#". If "#" came first, a later "?" belongs to the fragment
    // and the query stays absent.
    text.remove_prefix(pathEnd);

    if (text.front() == '?') {
        std::size_t queryEnd = text.find('#');
        url.m_query
            = std::string(text.substr(1, queryEnd == std::string_view::npos ? text.npos : queryEnd - 1));
        if (queryEnd == std::string_view::npos)
            return url;
        text.remove_prefix(queryEnd);
    }
    url.m_fragment = std::string(text.substr(1));
    return url;
}

std::optional<std::string> UrlComponents::host() const
{
    if (!m_host)
        return std::nullopt;
    // The result may hold delimiters that were escaped ("%2F" gives "/"), so it must go back
    // through setHost, not into URL text directly.
    return percentDecode(*m_host);
}

std::optional<std::string> UrlComponents::path() const
{
    std::optional<std::string> path = percentDecode(m_path);
    // The "/" is dropped after decoding, so an encoded trailing slash ("%2F") counts too.
    if (path && path->size() > 1 && path->back() == '/')
        path->pop_back();
    return path;
}

std::optional<std::vector<QueryItem>> UrlComponents::queryItems() const
{
    if (!m_query)
        return std::nullopt;
    std::vector<QueryItem> items;
    if (m_query->empty())
        return items;
    std::string_view rest = *m_query;
    while (true) {
        // Empty items are kept: "a&&b" gives three, the middle one with an empty name and no
        // value. "a=" has an empty value, "a" has none.
        std::size_t end = rest.find('&');
        std::string_view item = rest.substr(0, end);
        std::size_t equals = item.find('=');
        std::optional<std::string> name = percentDecode(item.substr(0, equals));
        if (!name)
            return std::nullopt;
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            value = percentDecode(item.substr(equals + 1));
            if (!value)
                return std::nullopt;
        }
        items.push_back({ std::move(*name), std::move(value) });
        if (end == std::string_view::npos)
            return items;
        rest.remove_prefix(end + 1);
    }
}

void UrlComponents::setHost(std::string_view host)
{
    // ":", "@" and "/" are encoded, so the host cannot spill into its neighbours. A user or port
    // already held stays.
    m_host = percentEncode(host, kHostAllowed);
}

void UrlComponents::setPath(std::string_view path)
{
    m_path = percentEncode(path, kPathAllowed);
}

void UrlComponents::setQueryItems(const std::vector<QueryItem>& items)
{
    std::string query;
    bool first = true;
    for (const QueryItem& item : items) {
        if (!first)
            query.push_back('&');
        first = false;
        query += percentEncode(item.name, kQueryItemAllowed);
        if (item.value) {
            query.push_back('=');
            query += percentEncode(*item.value, kQueryItemAllowed);
        }
    }
    // An empty list still leaves a query that is present, which string() writes as a lone "?".
    m_query = std::move(query);
}

std::optional<std::string> UrlComponents::string() const
{
    std::string text;
    if (m_scheme) {
        if (!isValidScheme(*m_scheme))
            return std::nullopt;
        text += *m_scheme;
        text.push_back(':');
    }
    if (m_host) {
        if (!m_path.empty() && m_path.front() != '/')
            return std::nullopt;
        text += "//";
        if (m_user) {
            text += *m_user;
            text.push_back('@');
        }
        text += *m_host;
        if (m_port) {
            text.push_back(':');
            text += *m_port;
        }
    } else {
        // This holds with a scheme too: "x:" before "//p" would parse with "p" as the host.
        if (m_path.starts_with("//"))
            return std::nullopt;
        // Only the first segment counts: "a:b/c" is refused, "a/b:c" passes. Without a "/" the
        // whole path is that segment.
        if (!m_scheme && m_path.substr(0, m_path.find('/')).find(':') != std::string::npos)
            return std::nullopt;
    }
    text += m_path;
    if (m_query) {
        text.push_back('?');
        text += *m_query;
    }
    if (m_fragment) {
        text.push_back('#');
        text += *m_fragment;
    }
    return text;
}

} // namespace vesko::url
