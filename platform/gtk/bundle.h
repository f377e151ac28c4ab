// The application bundle, a relocatable folder: Vesko.app/Contents/Info.plist, Resources/ and
// Linux/vesko, the executable, which finds the bundle two folders above its own.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::gtk {

using InfoDictionary = std::map<std::string, Value>;
// The top-level lists of an information dictionary, each as the records of its elements.
using InfoLists = std::map<std::string, std::vector<InfoRecord>>;

// The top-level entries of a property list file (XML or binary) whose root is a dictionary:
// strings, booleans, integers and reals; nested dictionaries, arrays, dates and data are left out.
// None when the file cannot be read, is no property list, or its root is no dictionary. With
// `lists`, the top-level arrays go there: their first kMaxInfoListElements elements, a dictionary
// as its scalar entries and any other element as an empty record.
std::optional<InfoDictionary> readInfoPlist(const std::filesystem::path& file, InfoLists* lists = nullptr);
inline constexpr std::uint32_t kMaxInfoListElements = 1024;

// The bundle folder of an executable at Bundle.app/Contents/Linux/NAME.
std::filesystem::path bundlePathOfExecutable(const std::filesystem::path& executable);

class GtkBundle final : public Bundle {
public:
    // Reads Contents/Info.plist of `bundlePath` once; without it every information value is absent.
    explicit GtkBundle(std::filesystem::path bundlePath);

    bool hasInfoDictionary() const { return m_info.has_value(); }

    std::optional<Value> infoValue(const std::string& key) const override;
    std::optional<std::vector<InfoRecord>> infoRecords(const std::string& key) const override;
    std::optional<std::string> bundleIdentifier() const override;
    std::string bundlePath() const override;
    std::optional<std::filesystem::path> resourcesFolder() const override;
    // NAME.png in the resources, or NAME@2x.png at half its pixel size.
    std::optional<Image> imageNamed(const std::string& name) const override;
    // The file of the image that imageNamed found.
    std::optional<std::filesystem::path> imageFile(const std::string& name) const;

private:
    std::filesystem::path m_path;
    // Before m_info, whose reading fills it.
    InfoLists m_lists;
    std::optional<InfoDictionary> m_info;
};

} // namespace vesko::platform::gtk
