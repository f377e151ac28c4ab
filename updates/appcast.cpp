/*
 * Turns the text of an RSS update feed into a list of items and picks the one with the highest
 * version. parseAppcast refuses a feed step by step, by size, XML form, document type, root and
 * channel, and answers either the items or a phrase that says why not. readItem gathers the fields
 * of one item and leaves its version empty when the item is not to be used, which is the sign for
 * parseAppcast to drop it. newestItem then compares what is left. No state is kept between calls,
 * and the signature is passed on as text without being verified here.
 */
#include "updates/appcast.h"

#include "updates/version.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace vesko::updates {

namespace {
    // Frees the whole tree on every return path. Node pointers die with it, so the helpers below
    // copy what they read into strings.
    struct DocumentFree {
        void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
    };
    using Document = std::unique_ptr<xmlDoc, DocumentFree>;

    // The namespace of the appcast tools' own elements and attributes.
    constexpr const char* kAppcastNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

    // Compares the namespace name, not the prefix, since a feed may bind any prefix to it. A node
    // without a namespace has a null pointer here.
    bool inAppcastNamespace(const xmlNs* ns)
    {
        return ns && ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), kAppcastNamespace) == 0;
    }

    // Tests the local name alone, in whatever namespace; namedInAppcast adds that check. The type
    // comes first because text and comment nodes are siblings of the elements too.
    bool named(const xmlNode* node, const char* name)
    {
        return node->type == XML_ELEMENT_NODE
            && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
    }

    bool namedInAppcast(const xmlNode* node, const char* name)
    {
        return named(node, name) && inAppcastNamespace(node->ns);
    }

    // Text with a line break or another control character, which would let a feed write lines
    // of its own into the log or the alert.
    bool holdsControl(const std::string& text)
    {
        return std::any_of(text.begin(), text.end(),
            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    }

    std::string trimmed(std::string text)
    {
        const char* blanks = " \t\r\n";
        std::size_t first = text.find_first_not_of(blanks);
        if (first == std::string::npos)
            return {};
        std::size_t last = text.find_last_not_of(blanks);
        return text.substr(first, last - first + 1);
    }

    // Joins the text and CDATA pieces that are direct children, so `1.` followed by a CDATA
    // section holding `2` reads as `1.2`. Text inside nested elements is left out.
    std::string textOf(const xmlNode* node)
    {
        std::string text;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
                text += reinterpret_cast<const char*>(child->content);
        }
        return trimmed(std::move(text));
    }

    // An attribute by local name: `plain` ones carry no prefix (url, length), the others are the
    // appcast tools' own, in their namespace, whatever prefix the feed bound to it.
    std::optional<std::string> attribute(const xmlNode* node, const char* name, bool plain)
    {
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
            if (std::strcmp(reinterpret_cast<const char*>(attr->name), name) != 0)
                continue;
            if (plain ? attr->ns != nullptr : !inAppcastNamespace(attr->ns))
                continue;
            // The returned string is a copy that the caller must release with xmlFree, and it may
            // be null for an empty attribute. An attribute that is present but empty therefore
            // gives an empty string, while a missing one gives none.
            xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
            std::string text = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            return trimmed(std::move(text));
        }
        return std::nullopt;
    }

    // The whole text must be digits that fit 64 bits: `1048576` is accepted, while `12k`, `-1`, an
    // empty text and an overflowing number give none.
    std::optional<std::uint64_t> wholeNumber(const std::string& text)
    {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return value;
    }

    // Child elements may come in any order, so the version candidates are collected first and
    // chosen between after the loop.
    AppcastItem readItem(const xmlNode* item)
    {
        AppcastItem read;
        std::string elementShort;
        std::string elementBuild;
        std::string attributeShort;
        for (const xmlNode* child = item->children; child; child = child->next) {
            if (named(child, "title"))
                read.title = textOf(child);
            else if (named(child, "link"))
                read.link = textOf(child);
            else if (namedInAppcast(child, "shortVersionString"))
                elementShort = textOf(child);
            else if (namedInAppcast(child, "version"))
                elementBuild = textOf(child);
            else if (named(child, "enclosure") && read.url.empty()) {
                // The first enclosure with a url wins, as the condition above skips later ones
                // once it is set.
                read.url = attribute(child, "url", true).value_or("");
                if (std::optional<std::string> length = attribute(child, "length", true))
                    read.length = wholeNumber(*length);
                read.buildVersion = attribute(child, "version", false).value_or("");
                attributeShort = attribute(child, "shortVersionString", false).value_or("");
                read.edSignature = attribute(child, "edSignature", false).value_or("");
            }
        }
        // The enclosure's attribute goes before the element of the same name.
        if (read.buildVersion.empty())
            read.buildVersion = elementBuild;
        // The first non-empty candidate wins. An enclosure with version `120` and
        // shortVersionString `1.4` gives version `1.4` and build `120`; without any short version,
        // `120` serves as both.
        for (const std::string* candidate : { &attributeShort, &elementShort, &read.buildVersion }) {
            if (!candidate->empty()) {
                read.version = *candidate;
                break;
            }
        }
        // An item that could forge a line is no item: without a version it is left out.
        for (const std::string* value : { &read.version, &read.buildVersion, &read.url, &read.edSignature }) {
            if (holdsControl(*value))
                read.version.clear();
        }
        return read;
    }
} // namespace

std::variant<Appcast, std::string> parseAppcast(std::string_view text)
{
    // Checked before parsing, so an overlong feed never reaches libxml2 or the cast to int.
    if (text.size() > kMaxFeedBytes)
        return std::string("it is longer than a feed can be");
    if (text.empty())
        return std::string("it is empty");
    // No network, no external entities, no messages on standard error. Entities are never
    // substituted, and a feed with a document type declaration is refused outright below.
    Document document(xmlReadMemory(text.data(), static_cast<int>(text.size()), "feed.xml", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) {
        const xmlError* error = xmlGetLastError();
        // libxml2 ends its messages with a line break, which trimmed() removes so that the reason
        // fits inside the brackets.
        std::string why = error && error->message ? trimmed(error->message) : "it is not well-formed";
        return "it is not XML (" + why + ")";
    }
    if (document->intSubset || document->extSubset)
        return std::string("it carries a document type declaration");
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || !named(root, "rss"))
        return std::string("it is not an RSS feed");
    const xmlNode* channel = nullptr;
    for (const xmlNode* child = root->children; child && !channel; child = child->next) {
        if (named(child, "channel"))
            channel = child;
    }
    if (!channel)
        return std::string("it has no channel");
    Appcast appcast;
    for (const xmlNode* child = channel->children; child; child = child->next) {
        if (!named(child, "item"))
            continue;
        AppcastItem item = readItem(child);
        // Unusable items are dropped one by one without failing the feed. A channel with no usable
        // item is still a success, with an empty list.
        if (!item.version.empty())
            appcast.items.push_back(std::move(item));
    }
    return appcast;
}

std::optional<AppcastItem> newestItem(const Appcast& appcast)
{
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : appcast.items) {
        // Strictly greater, so of two items with equal versions the one earlier in the feed is
        // kept.
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = &item;
    }
    if (!newest)
        return std::nullopt;
    // Returns a copy, so the result does not depend on how long the appcast lives.
    return *newest;
}

} // namespace vesko::updates
