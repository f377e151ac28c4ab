// The user defaults: a key file, $XDG_CONFIG_HOME/<bundle id>/defaults.ini, with one group per
// kind of value so that a text "true" stays text:
//
//   [Boolean]
//   wallpaperPaused=false
//   [String]
//   wallpaperView=shot
//
// Every change rewrites the whole file atomically (a temporary file renamed over it), so a
// crash leaves either the old or the new file, never half of one; and what is written always
// loads again. A file that is there but cannot be loaded is set aside, never overwritten.
#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vesko::platform::gtk {

class GtkDefaults final : public Defaults {
public:
    // Reads `file` now. A missing file gives empty defaults. One that is there but cannot be
    // used (not a regular file, too large, unreadable, not a key file) gives empty defaults too,
    // and is renamed to "<file>.bad-<local time>" so that the next save does not replace it. A
    // value that does not parse as its group's kind is absent.
    explicit GtkDefaults(std::filesystem::path file);

    // What happened to a file that could not be used, for the log; none when nothing did.
    const std::optional<std::string>& loadNote() const { return m_loadNote; }

    // The key file text of `values`, one group per kind.
    static std::string serialize(const std::map<std::string, Value>& values);

    std::optional<Value> object(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;

    // Every value held, by key.
    const std::map<std::string, Value>& values() const { return m_values; }

    // Whether the last write reached the disk; the values stay in memory either way.
    bool lastSaveSucceeded() const { return m_lastSaveSucceeded; }
    // Where a failed save is told, a line for the log: the first failure after a save that
    // reached the disk (or after the start), not every one.
    void setReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }

private:
    void set(const std::string& key, Value value);
    // None when the file was written, else why not.
    std::optional<std::string> save() const;

    std::filesystem::path m_file;
    std::map<std::string, Value> m_values;
    bool m_lastSaveSucceeded = true;
    std::optional<std::string> m_loadNote;
    std::function<void(const std::string&)> m_report;
};

} // namespace vesko::platform::gtk
