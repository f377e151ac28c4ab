/*
 * Turns the JSON text of a scene description into a checked SceneDescription, or into a readable
 * reason for refusing it. parseSceneDescription wraps parse, which tests one field after another
 * and returns at the first problem, so a caller never sees a half-filled description. Reasons are
 * built from fragments: the helpers return a predicate such as "is empty", and their caller puts
 * the subject in front. isSceneName and pageAddressProblem hold the rules for names and web
 * addresses, and can also be called on their own.
 */
#include "content/scene_description.h"

#include "url/url_components.h"
#include "util/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace vesko::content {

namespace {
    using Json = nlohmann::json;

    // The refusal text in parse spells this limit out as 64, so the two must change together.
    constexpr std::size_t kMaxNameBytes = 64;
    constexpr std::size_t kMaxTitleBytes = 200;

    // Why `text` cannot be a title or a view's name; empty when it can.
    std::string textProblem(const std::string& text)
    {
        if (text.empty())
            return "is empty";
        if (text.size() > kMaxTitleBytes)
            return "is longer than " + std::to_string(kMaxTitleBytes) + " bytes";
        // Callers quote a view's name in their reasons once it has passed here, so this check also
        // keeps those reasons valid UTF-8.
        if (!isUtf8(text))
            return "is not UTF-8";
        // Read as unsigned: with a signed char, the bytes of non-ASCII letters would be negative,
        // fall below 0x20 and be refused as control characters.
        for (unsigned char c : text) {
            if (c < 0x20 || c == 0x7f)
                return "holds a control character";
        }
        return {};
    }

    // The pointer leads into `object`, so it holds only while that value lives unchanged. Null
    // means the key is absent; a key with a JSON null gives a pointer to that null, which the
    // callers' type checks then refuse.
    const Json* member(const Json& object, const char* key)
    {
        auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    }

    // Where the parser stopped, `byte` being the count of bytes it had read: "line L, column C",
    // both from 1, columns counted in bytes.
    std::string syntaxErrorPlace(std::string_view json, std::size_t byte)
    {
        // `byte` counts the offending byte too, hence the step back by one; the clamp covers a
        // stop past the end. For "{\n x" stopped at x, byte is 4 and offset 3; the last newline is
        // at 1, so the line is 2 and the column 3 - 2 + 1 = 2.
        const std::size_t offset = std::min(byte == 0 ? 0 : byte - 1, json.size());
        const std::string_view before = json.substr(0, offset);
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t lineStart = before.rfind('\n');
        const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        return "a syntax error at line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    std::variant<SceneDescription, std::string> parse(std::string_view json)
    {
        // Tested before parsing, so that oversized input costs no parse.
        if (json.size() > kMaxSceneDescriptionBytes)
            return std::string("it is larger than a description can be (1 MiB)");
        Json root;
        try {
            // Only syntax errors are caught here, because they carry a position; other exceptions
            // travel on to parseSceneDescription.
            root = Json::parse(json.begin(), json.end());
        } catch (const Json::parse_error& error) {
            return "it is not JSON: " + syntaxErrorPlace(json, error.byte);
        }
        if (!root.is_object())
            return std::string("it is no JSON object");
        SceneDescription description;
        const Json* name = member(root, "name");
        if (!name || !name->is_string())
            return std::string("it has no text \"name\"");
        description.name = name->get<std::string>();
        if (!isSceneName(description.name))
            return "its name \"" + std::string(isUtf8(description.name) ? description.name : "?")
                + "\" is not 1 to 64 of a-z, 0-9 and \"-\", starting with a letter or digit";
        const Json* title = member(root, "title");
        if (!title || !title->is_string())
            return std::string("it has no text \"title\"");
        description.title = title->get<std::string>();
        if (std::string problem = textProblem(description.title); !problem.empty())
            return "its title " + problem;
        // Content without a camera leaves both out, or leaves them empty.
        static const Json kNoViews = Json::object();
        static const Json kNoMenuViews = Json::array();
        const Json* views = member(root, "views");
        if (!views)
            views = &kNoViews;
        if (!views->is_object())
            return std::string("its \"views\" is no object of camera views");
        // Only the kind of each view is checked; what it contains is left unexamined.
        for (const auto& [key, view] : views->items()) {
            if (!view.is_object())
                return "its view \"" + std::string(isUtf8(key) ? key : "?") + "\" is no object";
        }
        const Json* menuViews = member(root, "menuViews");
        if (!menuViews)
            menuViews = &kNoMenuViews;
        if (!menuViews->is_array())
            return std::string("its \"menuViews\" is no list");
        std::set<std::string> seen;
        for (std::size_t i = 0; i < menuViews->size(); ++i) {
            const Json& entry = (*menuViews)[i];
            const std::string where = "menuViews[" + std::to_string(i) + "]";
            if (!entry.is_object())
                return where + " is no object";
            SceneMenuView view;
            // Both fields follow the same rules, so each is paired with the member it fills. The
            // name comes first and is fully checked before the lookups below use it.
            for (const auto& [field, into] :
                { std::pair { "name", &view.name }, std::pair { "title", &view.title } }) {
                const Json* value = member(entry, field);
                if (!value || !value->is_string())
                    return where + " has no text \"" + field + "\"";
                *into = value->get<std::string>();
                if (std::string problem = textProblem(*into); !problem.empty())
                    return "the " + std::string(field) + " of " + where + " " + problem;
            }
            if (!views->contains(view.name))
                return where + " names the view \"" + view.name + "\", which \"views\" does not hold";
            // insert reports false in `second` when the name was already there, so the second of
            // two equal entries is the one refused.
            if (!seen.insert(view.name).second)
                return where + " repeats the view \"" + view.name + "\"";
            description.menuViews.push_back(std::move(view));
        }
        if (const Json* entry = member(root, "entry")) {
            if (!entry->is_string())
                return std::string("its \"entry\" is not text");
            std::string address = entry->get<std::string>();
            // The comparison is exact: "index.html" leaves `page` unset, while "Index.html" is
            // taken as an address and refused for lacking a web scheme.
            if (address != "index.html") {
                if (std::optional<std::string> problem = pageAddressProblem(address))
                    return "its entry " + *problem;
                description.page = std::move(address);
            }
        }
        return description;
    }
} // namespace

bool isSceneName(std::string_view name)
{
    // With neither "/" nor "." in the permitted set, a name that passes is a single path component
    // and cannot be "..".
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '-')
        return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

std::optional<std::string> pageAddressProblem(std::string_view address)
{
    if (address.size() > kMaxPageAddressBytes)
        return "is longer than " + std::to_string(kMaxPageAddressBytes) + " bytes";
    if (!isUtf8(address))
        return std::string("is not UTF-8");
    for (unsigned char c : address) {
        // Stricter than the rule for titles: the bound includes 0x20, so a space is refused as
        // well.
        if (c <= 0x20 || c == 0x7f)
            return std::string("holds a blank or a control character");
    }
    std::optional<url::UrlComponents> components = url::UrlComponents::parse(address);
    // An address that does not parse gets an empty scheme and is refused by the scheme test, which
    // is why `components` can be dereferenced after it.
    std::string scheme = components ? components->scheme().value_or("") : "";
    // Schemes ignore case, so "HTTPS" passes. Only this copy is lowered; the address itself is
    // kept as written.
    for (char& c : scheme)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (scheme != "https" && scheme != "http")
        return std::string("is neither index.html nor an http or https address");
    std::optional<std::string> host = components->host();
    if (!host || host->empty())
        return std::string("names no host");
    if (components->percentEncodedUser())
        return std::string("holds a user name, which would be sent to every page it loads");
    return std::nullopt;
}

std::variant<SceneDescription, std::string> parseSceneDescription(std::string_view json)
{
    // A value of an unexpected kind deep inside, or no memory, is a description that cannot be
    // used, never an exception out of here.
    try {
        return parse(json);
    } catch (const std::exception& error) {
        return std::string("it cannot be read (") + error.what() + ")";
    }
}

} // namespace vesko::content
