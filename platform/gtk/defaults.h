// The user defaults: a key file, $XDG_CONFIG_HOME/<bundle id>/defaults.ini, with one group per
// kind of value so that a text "true" stays text:
//
//   [Boolean]
//   wallpaperPaused=false
//   [String]
//   wallpaperView=shot
//
// Every change rewrites the whole file atomically (a temporary file renamed over it), so a
// crash leaves either the old or the new file, never half of one.
#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vesko::platform::gtk {

class KeyFileDefaults final : public Defaults {
public:
    // Reads `file` now. A missing or unreadable file, or one that is not a key file, gives empty
    // defaults; a value that does not parse as its group's kind is absent.
    explicit KeyFileDefaults(std::filesystem::path file);

    std::optional<Value> object(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;

    // Whether the last write reached the disk; the values stay in memory either way.
    bool lastSaveSucceeded() const { return m_lastSaveSucceeded; }

private:
    void set(const std::string& key, Value value);
    bool save() const;

    std::filesystem::path m_file;
    std::map<std::string, Value> m_values;
    bool m_lastSaveSucceeded = true;
};

} // namespace vesko::platform::gtk
