/*
 * Loads a key file into a map once, at construction, and answers lookups from that map alone. A
 * change goes to the map first and then rewrites the whole file from it. The group a value stands
 * under carries its kind, so loading and saving have to agree on the four group names.
 */
#include "platform/gtk/defaults.h"

#include <glib.h>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kBooleanGroup = "Boolean";
    constexpr const char* kIntegerGroup = "Integer";
    constexpr const char* kRealGroup = "Real";
    constexpr const char* kStringGroup = "String";

    // Reads every key of `group` with `read`; keys whose value does not parse are skipped.
    template <typename Read> void readGroup(GKeyFile* file, const char* group, Read read)
    {
        // A group the file lacks gives a null list, which the loop below takes as no keys.
        g_auto(GStrv) keys = g_key_file_get_keys(file, group, nullptr, nullptr);
        for (char** key = keys; key && *key; ++key) {
            // Fresh for each key: GLib wants the error null before a call, and the readers store a
            // value only while it stays null.
            g_autoptr(GError) error = nullptr;
            read(*key, &error);
        }
    }
} // namespace

KeyFileDefaults::KeyFileDefaults(std::filesystem::path file)
    : m_file(std::move(file))
{
    g_autoptr(GKeyFile) keyFile = g_key_file_new();
    if (!g_key_file_load_from_file(keyFile, m_file.c_str(), G_KEY_FILE_NONE, nullptr))
        return;
    // The four groups fill one map in this order, so a key found in several keeps the last kind
    // read: `size` under Integer as 1 and under String as "1" ends up as the text.
    readGroup(keyFile, kBooleanGroup, [&](const char* key, GError** error) {
        gboolean value = g_key_file_get_boolean(keyFile, kBooleanGroup, key, error);
        if (!*error)
            m_values[key] = bool(value);
    });
    readGroup(keyFile, kIntegerGroup, [&](const char* key, GError** error) {
        gint64 value = g_key_file_get_int64(keyFile, kIntegerGroup, key, error);
        if (!*error)
            m_values[key] = std::int64_t { value };
    });
    readGroup(keyFile, kRealGroup, [&](const char* key, GError** error) {
        double value = g_key_file_get_double(keyFile, kRealGroup, key, error);
        if (!*error)
            m_values[key] = value;
    });
    readGroup(keyFile, kStringGroup, [&](const char* key, GError** error) {
        g_autofree char* value = g_key_file_get_string(keyFile, kStringGroup, key, error);
        if (!*error && value)
            m_values[key] = std::string(value);
    });
}

std::optional<Value> KeyFileDefaults::object(const std::string& key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void KeyFileDefaults::setBool(const std::string& key, bool value)
{
    set(key, value);
}

void KeyFileDefaults::setString(const std::string& key, const std::string& value)
{
    set(key, value);
}

void KeyFileDefaults::set(const std::string& key, Value value)
{
    // Replaces a value of another kind too, so a key is saved in one group only: a text "true" set
    // again as a bool moves from String to Boolean.
    m_values[key] = std::move(value);
    // A failed save leaves the map changed, and the next change tries to write everything again.
    m_lastSaveSucceeded = save();
}

bool KeyFileDefaults::save() const
{
    // Starts empty rather than from the file on disk, so only what the map holds is written.
    g_autoptr(GKeyFile) keyFile = g_key_file_new();
    for (const auto& [key, value] : m_values) {
        const char* name = key.c_str();
        if (const bool* flag = std::get_if<bool>(&value))
            g_key_file_set_boolean(keyFile, kBooleanGroup, name, *flag);
        else if (const std::int64_t* number = std::get_if<std::int64_t>(&value))
            g_key_file_set_int64(keyFile, kIntegerGroup, name, *number);
        else if (const double* real = std::get_if<double>(&value))
            g_key_file_set_double(keyFile, kRealGroup, name, *real);
        else if (const std::string* text = std::get_if<std::string>(&value))
            g_key_file_set_string(keyFile, kStringGroup, name, text->c_str());
    }
    gsize length = 0;
    g_autofree char* data = g_key_file_to_data(keyFile, &length, nullptr);
    std::string folder = m_file.parent_path().string();
    // A bare file name has no parent folder to create. Folders made here are open to the user
    // alone (0700); one that exists already counts as success.
    if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return false;
    // g_file_set_contents writes a temporary file beside the target and renames it over.
    return g_file_set_contents(m_file.c_str(), data, gssize(length), nullptr);
}

} // namespace vesko::platform::gtk
