// The application bundle, a relocatable folder: Vesko.app/Contents/Info.plist, Resources/ and
// Linux/vesko, the executable, which finds the bundle two folders above its own.
#pragma once

#include "platform/linux/info_plist.h"
#include "platform/platform.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::gtk {

// The bundle folder of an executable at Bundle.app/Contents/Linux/NAME.
std::filesystem::path bundlePathOfExecutable(const std::filesystem::path& executable);

class GtkBundle final : public Bundle {
public:
    // Reads Contents/Info.plist of `bundlePath` once; without it every information value is absent.
    explicit GtkBundle(std::filesystem::path bundlePath);

    bool hasInfoDictionary() const { return m_info.has_value(); }
    // Why there is no information dictionary ("missing", "malformed", ...); empty with one.
    const std::string& infoProblem() const { return m_infoProblem; }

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
    os::InfoLists m_lists;
    std::optional<os::InfoDictionary> m_info;
    std::string m_infoProblem;
};

} // namespace vesko::platform::gtk
