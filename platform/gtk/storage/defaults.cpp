#include "platform/gtk/storage/defaults.h"

#include "platform/linux/regular_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <system_error>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kBooleanGroup = "Boolean";
    constexpr const char* kIntegerGroup = "Integer";
    constexpr const char* kRealGroup = "Real";
    constexpr const char* kStringGroup = "String";
    // Defaults hold a few short values; a file far larger than that is not ours.
    constexpr std::size_t kDefaultsLimit = 1024 * 1024;
    // GKeyFile refuses a whole file whose first group holds the key Encoding with any value but
    // UTF-8, so such a key never goes into the first group.
    constexpr const char* kReservedKey = "Encoding";

    const char* groupOf(const Value& value)
    {
        if (std::holds_alternative<bool>(value))
            return kBooleanGroup;
        if (std::holds_alternative<std::int64_t>(value))
            return kIntegerGroup;
        if (std::holds_alternative<double>(value))
            return kRealGroup;
        return kStringGroup;
    }

    void setValue(GKeyFile* file, const std::string& key, const Value& value)
    {
        const char* group = groupOf(value);
        if (const bool* flag = std::get_if<bool>(&value))
            g_key_file_set_boolean(file, group, key.c_str(), *flag);
        else if (const std::int64_t* number = std::get_if<std::int64_t>(&value))
            g_key_file_set_int64(file, group, key.c_str(), *number);
        else if (const double* real = std::get_if<double>(&value))
            g_key_file_set_double(file, group, key.c_str(), *real);
        else if (const std::string* text = std::get_if<std::string>(&value))
            g_key_file_set_string(file, group, key.c_str(), text->c_str());
    }

    // Reads every key of `group` with `read`; keys whose value does not parse are skipped.
    template <typename Read> void readGroup(GKeyFile* file, const char* group, Read read)
    {
        g_auto(GStrv) keys = g_key_file_get_keys(file, group, nullptr, nullptr);
        for (char** key = keys; key && *key; ++key) {
            g_autoptr(GError) error = nullptr;
            read(*key, &error);
        }
    }

    bool loads(const std::string& text)
    {
        g_autoptr(GKeyFile) test = g_key_file_new();
        return g_key_file_load_from_data(test, text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
    }

    // What can be read of a file that GKeyFile refuses whole: each group header, and each key
    // line that loads on its own in its group (in the first group where it stands there, since
    // GKeyFile judges the first group apart). `dropped` counts the other lines; none when not one
    // key is kept.
    std::optional<std::string> salvage(const std::string& text, std::size_t* dropped)
    {
        std::string kept;
        std::string group;
        std::size_t groups = 0;
        std::size_t keys = 0;
        *dropped = 0;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            const std::size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string::npos || line[start] == '#')
                continue;
            if (line[start] == '[') {
                if (loads(line + "\n")) {
                    group = line;
                    ++groups;
                    kept += line + "\n";
                } else {
                    group.clear();
                    ++*dropped;
                }
                continue;
            }
            const std::string alone = (groups == 1 ? "" : "[vesko-salvage]\n") + group + "\n" + line + "\n";
            if (!group.empty() && loads(alone)) {
                kept += line + "\n";
                ++keys;
            } else {
                ++*dropped;
            }
        }
        if (keys == 0)
            return std::nullopt;
        return kept;
    }

    // Moves an unusable file out of the way, under a name that no earlier one has taken.
    std::optional<std::filesystem::path> setAside(const std::filesystem::path& file)
    {
        g_autoptr(GDateTime) now = g_date_time_new_now_local();
        g_autofree char* stamp = g_date_time_format(now, "%Y%m%dT%H%M%S");
        for (int attempt = 1; attempt <= 100; ++attempt) {
            std::filesystem::path aside = file.string() + ".bad-" + stamp
                + (attempt > 1 ? "-" + std::to_string(attempt) : std::string());
            if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
                return aside;
            if (errno != EEXIST)
                return std::nullopt;
        }
        return std::nullopt;
    }
} // namespace

GtkDefaults::GtkDefaults(std::filesystem::path file)
    : m_file(std::move(file))
{
    std::variant<std::string, os::FileProblem> bytes = os::readRegularFile(m_file, kDefaultsLimit);
    const os::FileProblem* problem = std::get_if<os::FileProblem>(&bytes);
    if (problem && *problem == os::FileProblem::missing)
        return;
    g_autoptr(GKeyFile) keyFile = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    const std::string* text = std::get_if<std::string>(&bytes);
    if (!text || !g_key_file_load_from_data(keyFile, text->data(), text->size(), G_KEY_FILE_NONE, &error)) {
        // The next save would replace it, and with it whatever a person could still recover:
        // the file is set aside whole, and what can be read of it is kept.
        std::size_t dropped = 0;
        std::optional<std::string> kept = text ? salvage(*text, &dropped) : std::nullopt;
        if (kept && !g_key_file_load_from_data(keyFile, kept->data(), kept->size(), G_KEY_FILE_NONE, nullptr))
            kept.reset();
        std::string why = problem ? describe(*problem) : std::string("not a key file: ") + error->message;
        std::optional<std::filesystem::path> aside = setAside(m_file);
        const std::string asideText
            = aside ? "it was set aside as " + aside->string() : std::string("it could not be set aside");
        if (!kept) {
            m_loadNote = "the defaults file " + m_file.string() + " is " + why + "; " + asideText;
            return;
        }
        m_loadNote = "the defaults file " + m_file.string() + " has " + std::to_string(dropped)
            + (dropped == 1 ? " line" : " lines") + " that cannot be read (" + why + "); " + asideText
            + ", and the settings it holds otherwise are kept";
    }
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

std::optional<Value> GtkDefaults::object(const std::string& key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void GtkDefaults::setBool(const std::string& key, bool value)
{
    set(key, value);
}

void GtkDefaults::setString(const std::string& key, const std::string& value)
{
    set(key, value);
}

void GtkDefaults::set(const std::string& key, Value value)
{
    m_values[key] = std::move(value);
    std::optional<std::string> failure = save();
    if (failure && m_lastSaveSucceeded && m_report)
        m_report("could not save the defaults file " + m_file.string() + " (" + *failure
            + "); changed values last until the application quits");
    m_lastSaveSucceeded = !failure;
}

std::string GtkDefaults::serialize(const std::map<std::string, Value>& values)
{
    g_autoptr(GKeyFile) keyFile = g_key_file_new();
    // The groups come in a fixed order, the one that holds the reserved key last; where that
    // would still be the first, an empty group goes before it.
    auto reserved = values.find(kReservedKey);
    const char* last = reserved == values.end() ? nullptr : groupOf(reserved->second);
    std::array<const char*, 4> order { kBooleanGroup, kIntegerGroup, kRealGroup, kStringGroup };
    bool any = false;
    for (const char* group : order) {
        if (group == last)
            continue;
        for (const auto& [key, value] : values) {
            if (groupOf(value) == group) {
                setValue(keyFile, key, value);
                any = true;
            }
        }
    }
    if (last) {
        if (!any) {
            const char* empty = last == kBooleanGroup ? kStringGroup : kBooleanGroup;
            g_key_file_set_string(keyFile, empty, kReservedKey, "");
            g_key_file_remove_key(keyFile, empty, kReservedKey, nullptr);
        }
        for (const auto& [key, value] : values) {
            if (groupOf(value) == last)
                setValue(keyFile, key, value);
        }
    }
    gsize length = 0;
    g_autofree char* data = g_key_file_to_data(keyFile, &length, nullptr);
    return std::string(data, length);
}

std::optional<std::string> GtkDefaults::save() const
{
    std::string data = serialize(m_values);
    // Whatever the keys, the file written must load again: one that does not is not written,
    // and the one on disk stays.
    g_autoptr(GKeyFile) check = g_key_file_new();
    if (!g_key_file_load_from_data(check, data.data(), data.size(), G_KEY_FILE_NONE, nullptr))
        return "its text would not load again";
    std::string folder = m_file.parent_path().string();
    if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return "its folder cannot be made: " + std::system_category().message(errno);
    // g_file_set_contents writes a temporary file beside the target and renames it over.
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents(m_file.c_str(), data.data(), gssize(data.size()), &error))
        return std::string(error->message);
    return std::nullopt;
}

} // namespace vesko::platform::gtk
