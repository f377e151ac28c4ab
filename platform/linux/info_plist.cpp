#include "platform/linux/info_plist.h"

#include "platform/bundle_info.h"
#include "platform/linux/regular_file.h"
#include "util/path_component.h"
#include "util/utf8.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vesko::platform::os {

namespace {
    struct PlistDeleter {
        void operator()(plist_t node) const { plist_free(node); }
    };
    using PlistPtr = std::unique_ptr<void, PlistDeleter>;

    constexpr const char* kMalformed = "malformed";

    // libplist asserts, and so aborts the process, when a key or string it hands out as C text
    // holds a NUL character (a binary property list can encode one). A string's bytes can be
    // looked at through its pointer and length; a key's only in its XML form, which holds the key
    // with its true length.
    bool keyHoldsNul(plist_t keyNode)
    {
        char* xml = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(keyNode, &xml, &length);
        if (!xml)
            return true;
        bool nul = std::memchr(xml, '\0', length) != nullptr;
        plist_to_xml_free(xml);
        return nul;
    }

    std::optional<Value> valueOfNode(plist_t node)
    {
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // A text that is no UTF-8 (raw bytes, a lone UTF-16 surrogate) is left out alone.
            if (!text || std::memchr(text, '\0', length) || !isUtf8(std::string_view(text, length)))
                return std::nullopt;
            return std::string(text, length);
        }
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return flag != 0;
        }
        case PLIST_UINT: {
            std::uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return static_cast<std::int64_t>(number);
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return real;
        }
        default:
            return std::nullopt;
        }
    }

    // The key of a dictionary item, unless it cannot be handed out safely.
    std::optional<std::string> keyOf(plist_t item)
    {
        plist_t keyNode = plist_dict_item_get_key(item);
        if (!keyNode || keyHoldsNul(keyNode))
            return std::nullopt;
        char* key = nullptr;
        plist_get_key_val(keyNode, &key);
        if (!key)
            return std::nullopt;
        std::string text(key);
        std::free(key);
        if (!isUtf8(text))
            return std::nullopt;
        return text;
    }

    // Each item of a dictionary node whose key can be read, with that key.
    template <typename Visit> void forEachItem(plist_t dictionary, Visit visit)
    {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(dictionary, &iterator);
        while (iterator) {
            plist_t item = nullptr;
            plist_dict_next_item(dictionary, iterator, nullptr, &item);
            if (!item)
                break;
            if (std::optional<std::string> key = keyOf(item))
                visit(std::move(*key), item);
        }
        std::free(iterator);
    }

    std::vector<InfoRecord> recordsOfArray(plist_t array)
    {
        std::vector<InfoRecord> records;
        const std::uint32_t count = std::min(plist_array_get_size(array), kMaxInfoListElements);
        for (std::uint32_t i = 0; i < count; ++i) {
            InfoRecord& record = records.emplace_back();
            plist_t element = plist_array_get_item(array, i);
            if (!element || plist_get_node_type(element) != PLIST_DICT)
                continue;
            forEachItem(element, [&record](std::string key, plist_t item) {
                if (std::optional<Value> value = valueOfNode(item))
                    record.emplace(std::move(key), std::move(*value));
            });
        }
        return records;
    }
} // namespace

std::variant<InfoDictionary, std::string> parseInfoPlist(const std::string& bytes, InfoLists* lists)
{
    if (bytes.empty() || bytes.size() > kInfoPlistLimit)
        return std::string(kMalformed);
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::string(kMalformed);

    InfoDictionary info;
    forEachItem(root, [&info, lists](std::string key, plist_t item) {
        if (std::optional<Value> value = valueOfNode(item))
            info.emplace(std::move(key), std::move(*value));
        else if (lists && plist_get_node_type(item) == PLIST_ARRAY)
            lists->emplace(std::move(key), recordsOfArray(item));
    });
    return info;
}

std::variant<InfoDictionary, std::string> readInfoPlist(const std::filesystem::path& file, InfoLists* lists)
{
    std::variant<std::string, FileProblem> bytes = readRegularFile(file, kInfoPlistLimit);
    if (const FileProblem* problem = std::get_if<FileProblem>(&bytes))
        return std::string(describe(*problem));
    return parseInfoPlist(std::get<std::string>(bytes), lists);
}

std::string bundleExecutableName(const InfoDictionary& info)
{
    auto found = info.find(kExecutableKey);
    const std::string* named = found == info.end() ? nullptr : std::get_if<std::string>(&found->second);
    return named && isPathComponent(*named) ? *named : std::string(kFallbackExecutableName);
}

} // namespace vesko::platform::os
