/*
 * Reads an application bundle from its folder: the property list through libplist, image sizes
 * through gdk-pixbuf. readInfoPlist sorts the top-level entries into scalars and, when asked,
 * arrays of records; valueOfNode decides what counts as a scalar for both levels. GtkBundle does
 * this once, while it is constructed, and answers information lookups from the maps it keeps,
 * whereas image lookups go to the disk each time.
 */
#include "platform/gtk/bundle.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vesko::platform::gtk {

namespace {
    struct PlistDeleter {
        void operator()(plist_t node) const { plist_free(node); }
    };
    using PlistPtr = std::unique_ptr<void, PlistDeleter>;

    std::optional<Value> valueOfNode(plist_t node)
    {
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            if (!text)
                return std::nullopt;
            std::string value(text);
            free(text);
            return value;
        }
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            // The comparison makes it a bool, so that the Value holds a boolean and not a number.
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

    // The scalar entries of a dictionary node, each with its key.
    template <typename Visit> void forEachEntry(plist_t dictionary, Visit visit)
    {
        // A null key ends the walk. Each key is a copy to be freed here, while the item still
        // belongs to the dictionary; `visit` must copy the key to keep it, since it is freed right
        // after.
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(dictionary, &iterator);
        while (iterator) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(dictionary, iterator, &key, &item);
            if (!key)
                break;
            if (std::optional<Value> value = item ? valueOfNode(item) : std::nullopt)
                visit(key, std::move(*value));
            free(key);
        }
        free(iterator);
    }

    std::vector<InfoRecord> recordsOfArray(plist_t array)
    {
        std::vector<InfoRecord> records;
        const std::uint32_t count = std::min(plist_array_get_size(array), kMaxInfoListElements);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Added before the element is looked at, so that indexes match the array: a
            // dictionary, a string and a dictionary give three records, the second one empty.
            InfoRecord& record = records.emplace_back();
            plist_t element = plist_array_get_item(array, i);
            if (element && plist_get_node_type(element) == PLIST_DICT)
                forEachEntry(element,
                    [&record](const char* key, Value value) { record.emplace(key, std::move(value)); });
        }
        return records;
    }
} // namespace

std::optional<InfoDictionary> readInfoPlist(const std::filesystem::path& file, InfoLists* lists)
{
    g_autofree char* contents = nullptr;
    gsize length = 0;
    // plist_from_memory takes a 32-bit length, so a longer file is refused here rather than cut by
    // the cast below.
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr) || length == 0 || length > UINT32_MAX)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(contents, static_cast<std::uint32_t>(length), &root);
    // Owns the tree before the checks, so that a root that is no dictionary is freed on that
    // return too.
    PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;

    InfoDictionary info;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root, &iterator);
    while (iterator) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(root, iterator, &key, &item);
        if (!key)
            break;
        // Arrays get to the second branch because valueOfNode answers none for them; without
        // `lists` they are skipped like dates and data.
        if (std::optional<Value> value = item ? valueOfNode(item) : std::nullopt)
            info.emplace(key, std::move(*value));
        else if (lists && item && plist_get_node_type(item) == PLIST_ARRAY)
            lists->emplace(key, recordsOfArray(item));
        free(key);
    }
    free(iterator);
    return info;
}

std::filesystem::path bundlePathOfExecutable(const std::filesystem::path& executable)
{
    // Goes from Vesko.app/Contents/Linux/vesko to Linux, then Contents, then Vesko.app, on the
    // path's text alone; the disk is not consulted.
    return executable.parent_path().parent_path().parent_path();
}

// The file's path is built from m_path, since the parameter has been moved from by then.
GtkBundle::GtkBundle(std::filesystem::path bundlePath)
    : m_path(std::move(bundlePath))
    , m_info(readInfoPlist(m_path / "Contents" / "Info.plist", &m_lists))
{
}

std::optional<Value> GtkBundle::infoValue(const std::string& key) const
{
    if (!m_info)
        return std::nullopt;
    auto found = m_info->find(key);
    if (found == m_info->end())
        return std::nullopt;
    return found->second;
}

std::optional<std::vector<InfoRecord>> GtkBundle::infoRecords(const std::string& key) const
{
    // An array that is present but empty gives an empty vector, not none.
    auto found = m_lists.find(key);
    if (found == m_lists.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> GtkBundle::bundleIdentifier() const
{
    std::optional<Value> value = infoValue("CFBundleIdentifier");
    // A value of another type, such as a number, counts as no identifier, and so does an empty
    // string.
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    if (!text || text->empty())
        return std::nullopt;
    return *text;
}

std::string GtkBundle::bundlePath() const
{
    return m_path.string();
}

std::optional<std::filesystem::path> GtkBundle::resourcesFolder() const
{
    return m_path / "Contents" / "Resources";
}

std::optional<std::filesystem::path> GtkBundle::imageFile(const std::string& name) const
{
    std::filesystem::path resources = m_path / "Contents" / "Resources";
    for (const char* suffix : { ".png", "@2x.png" }) {
        std::filesystem::path file = resources / (name + suffix);
        if (g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
            return file;
    }
    return std::nullopt;
}

std::optional<Image> GtkBundle::imageNamed(const std::string& name) const
{
    std::optional<std::filesystem::path> file = imageFile(name);
    if (!file)
        return std::nullopt;
    int width = 0;
    int height = 0;
    if (!gdk_pixbuf_get_file_info(file->c_str(), &width, &height))
        return std::nullopt;
    // An @2x image has two pixels to the point.
    double scale = file->filename().string().ends_with("@2x.png") ? 2.0 : 1.0;
    // The division is in floating point, so 45 by 44 pixels in an @2x file give 22.5 by 22.
    return Image { name, width / scale, height / scale };
}

} // namespace vesko::platform::gtk
