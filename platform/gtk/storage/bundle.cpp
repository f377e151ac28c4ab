/*
 * Reads an application bundle laid out as a folder: its information dictionary, its identifier and
 * the images in its resources. The constructor parses Info.plist once, and the information getters
 * answer from that result, while image lookups go to the disk on each call. imageNamed relies on
 * imageFile, so both settle on the same file for a name.
 */
#include "platform/gtk/storage/bundle.h"

#include "platform/value_read.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

namespace vesko::platform::gtk {

// Purely a matter of path text: /opt/Vesko.app/Contents/Linux/vesko gives /opt/Vesko.app, while a
// bare "vesko" gives an empty path.
std::filesystem::path bundlePathOfExecutable(const std::filesystem::path& executable)
{
    return executable.parent_path().parent_path().parent_path();
}

GtkBundle::GtkBundle(std::filesystem::path bundlePath)
    : m_path(std::move(bundlePath))
{
    std::variant<os::InfoDictionary, std::string> info
        = os::readInfoPlist(m_path / "Contents" / "Info.plist", &m_lists);
    // Exactly one of m_info and m_infoProblem is filled in here; an unset m_info is what makes
    // infoValue answer none.
    if (os::InfoDictionary* dictionary = std::get_if<os::InfoDictionary>(&info))
        m_info = std::move(*dictionary);
    else
        m_infoProblem = std::get<std::string>(info);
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
    auto found = m_lists.find(key);
    if (found == m_lists.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> GtkBundle::bundleIdentifier() const
{
    std::optional<std::string> text = valueAs<std::string>(infoValue("CFBundleIdentifier"));
    // An empty identifier counts as absent, so callers get a usable text or none.
    if (!text || text->empty())
        return std::nullopt;
    return text;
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
    // The name stays as asked for, without suffix, so that imageFile can find the file again from
    // it.
    return Image { name, width / scale, height / scale };
}

} // namespace vesko::platform::gtk
