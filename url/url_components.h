// URL components: a URL text split into scheme, authority, path, query and fragment, and built
// back from them.
//
// Splitting follows RFC 3986's generic syntax. URLs are taken as written: no "." or ".."
// segment is removed, the host's letter case is kept, and nothing is re-encoded, so a parsed
// URL turns back into exactly the text it came from.
//
// Percent-escapes, wherever this module decodes them:
// - "%" followed by two hexadecimal digits (either case) stands for that byte;
// - a "%" that is not (a lone "%", "%zz", "%4" at the end) stands for itself, as in a browser's
//   URL parser, so "100%.png" decodes to "100%.png";
// - bytes that RFC 3986 does not allow unencoded (a blank, non-ASCII text) stand for
//   themselves;
// - the decoded bytes must be UTF-8 text (RFC 3629: no overlong forms, no surrogates, nothing
//   above U+10FFFF); when they are not, the decoded accessor answers none instead of text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::url {

// One item of a query: "name=value", or "name" alone when there is no value.
struct QueryItem {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const QueryItem&) const = default;
};

// The bytes that `text` stands for, under the escape rules above; none when they are not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// `text` with every byte outside `allowed` written as "%XX" (upper-case hexadecimal); every
// byte of `allowed` must be ASCII.
std::string percentEncode(std::string_view text, std::string_view allowed);

// The bytes that query names and values keep unencoded: ALPHA, DIGIT and "-._~!$'()*+,;:@/?".
// "&" and "=" are encoded so that they cannot split an item.
inline constexpr std::string_view kQueryItemAllowed
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*+,;:@/?";

class UrlComponents {
public:
    // Empty components: no scheme, no authority, an empty path, no query and no fragment.
    UrlComponents() = default;

    // Splits `text`. None when the text cannot be a URL: a ":" before the first "/", "?" or
    // "#" that does not end a valid scheme, an IP literal without its "]", or a port that is
    // not digits.
    static std::optional<UrlComponents> parse(std::string_view text);

    // The parts as written, still percent-encoded. The authority parts are present only when
    // the URL has an authority ("//"); the host may then be empty. An IP literal keeps its
    // brackets.
    const std::optional<std::string>& scheme() const { return m_scheme; }
    const std::optional<std::string>& percentEncodedUser() const { return m_user; }
    const std::optional<std::string>& percentEncodedHost() const { return m_host; }
    const std::optional<std::string>& port() const { return m_port; }
    const std::string& percentEncodedPath() const { return m_path; }
    const std::optional<std::string>& percentEncodedQuery() const { return m_query; }
    const std::optional<std::string>& percentEncodedFragment() const { return m_fragment; }

    // The host, percent-decoded, letter case kept; none without an authority or when the host
    // does not decode to UTF-8.
    std::optional<std::string> host() const;

    // The path as a URL's path accessor gives it: percent-decoded, then one trailing "/"
    // dropped from any path longer than "/"; empty for a URL without a path. None when the
    // path does not decode to UTF-8.
    std::optional<std::string> path() const;

    // The query split at "&" into items, each split at its first "=", names and values
    // percent-decoded ("+" stays "+"). None without a query, or when a name or value does not
    // decode to UTF-8. An empty query ("?" alone) has no items.
    std::optional<std::vector<QueryItem>> queryItems() const;

    // Setters take decoded text and encode what the part does not allow unencoded; a "%" is
    // always encoded. setHost gives the URL an authority.
    void setScheme(std::string scheme) { m_scheme = std::move(scheme); }
    void setHost(std::string_view host);
    void setPath(std::string_view path);
    void setQueryItems(const std::vector<QueryItem>& items);

    // The URL text the components form; none when they cannot form one: a scheme that is not
    // valid, a non-empty path that does not begin with "/" beside an authority, a path that
    // begins with "//" without one (it would read as an authority), or a path whose first
    // segment holds a ":" with neither scheme nor authority (it would read as a scheme).
    std::optional<std::string> string() const;

private:
    std::optional<std::string> m_scheme;
    std::optional<std::string> m_user;
    std::optional<std::string> m_host;
    std::optional<std::string> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

} // namespace vesko::url
