/*
 * Turns the records in which views are declared into the entries of a menu, leaving out those
 * whose name cannot be used. sceneViews takes the records in order, has unfitName judge each name
 * and menuTitle shape each title. Both walk the text with forEachCodePoint, which does not check
 * its input, so isUtf8 has to pass first.
 */
#include "app/scene_views.h"

#include "platform/value_read.h"
#include "util/utf8.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace vesko::app {

namespace {

    // The code points of well-formed UTF-8, with the bytes each takes.
    struct CodePoint {
        std::uint32_t value;
        std::string_view bytes;
    };

    // Calls `visit` for each code point until it returns false. The text must be well-formed: the
    // continuation bytes are read without a look at the end of the text.
    template <typename Visit> void forEachCodePoint(std::string_view text, Visit visit)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            const unsigned char lead = static_cast<unsigned char>(text[at]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
            // The mask keeps the payload bits of the lead byte: 0x1f for two bytes, 0x0f for
            // three, 0x07 for four. For C3 A9, 0xc3 gives 3, and 3 shifted by six with 0x29 added
            // gives 0xe9.
            std::uint32_t value = length == 1 ? lead : lead & (0x3f >> (length - 1));
            for (std::size_t i = 1; i < length; ++i)
                value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
            if (!visit(CodePoint { value, text.substr(at, length) }))
                return;
            at += length;
        }
    }

    // C0 and C1 controls, DEL, and the two separators that end a line in scripts and editors.
    bool breaksLines(std::uint32_t value)
    {
        return value < 0x20 || (value >= 0x7f && value <= 0x9f) || value == 0x2028 || value == 0x2029;
    }

    // Why a name cannot be offered; none when it can.
    std::optional<std::string> unfitName(const std::string& name)
    {
        if (name.empty())
            return "it names no view";
        if (name.size() > kMaxViewNameBytes)
            return "its name is longer than " + std::to_string(kMaxViewNameBytes) + " bytes";
        // Has to come before the walk below, which relies on well-formed text.
        if (!isUtf8(name))
            return std::string("its name is not UTF-8");
        bool fit = true;
        forEachCodePoint(name, [&fit](CodePoint point) {
            fit = !breaksLines(point.value);
            return fit;
        });
        if (!fit)
            return "its name \"" + name + "\" holds a line break or another control character";
        return std::nullopt;
    }

    // `text` is well-formed UTF-8.
    std::string menuTitle(std::string_view text)
    {
        std::size_t characters = 0;
        // Stops one past the limit, which is enough to know that the title is too long; a huge
        // title is not counted to its end.
        forEachCodePoint(text, [&characters](CodePoint) { return ++characters <= kMaxViewTitleCharacters; });
        const bool cut = characters > kMaxViewTitleCharacters;
        // Leaves room for the ellipsis: a title of 100 characters keeps 63 and gets the ellipsis
        // as its 64th, while one of exactly 64 stays whole.
        const std::size_t kept = cut ? kMaxViewTitleCharacters - 1 : characters;

        std::string title;
        std::size_t count = 0;
        forEachCodePoint(text, [&](CodePoint point) {
            // In a title that is not cut, `kept` equals the number of characters, so the walk ends
            // before this holds.
            if (count++ == kept)
                return false;
            if (breaksLines(point.value))
                title += ' ';
            else
                title += point.bytes;
            return true;
        });
        if (cut)
            title += "\u2026";
        return title;
    }

} // namespace

std::vector<SceneView> sceneViews(
    const std::optional<std::vector<platform::InfoRecord>>& records, std::vector<std::string>* leftOut)
{
    std::vector<SceneView> views;
    if (!records)
        return views;
    auto leave = [leftOut](std::size_t index, const std::string& why) {
        // Views are numbered from 1 in the log, by their place in the declared list and not among
        // those kept.
        if (leftOut)
            leftOut->push_back("view " + std::to_string(index + 1) + " left out: " + why);
    };
    for (std::size_t index = 0; index < records->size(); ++index) {
        const platform::InfoRecord& record = (*records)[index];
        // Checked before the record is looked at, so one line stands for the whole rest, fit or
        // not. With 40 usable records it is reached at index 32 and reports 8 more.
        if (views.size() == kMaxSceneViews) {
            if (leftOut)
                leftOut->push_back("views after the first " + std::to_string(kMaxSceneViews) + " left out ("
                    + std::to_string(records->size() - index) + " more)");
            break;
        }
        std::optional<std::string> name = platform::valueAt<std::string>(record, "name");
        if (!name) {
            leave(index, "it names no view");
            continue;
        }
        if (std::optional<std::string> why = unfitName(*name)) {
            leave(index, *why);
            continue;
        }
        auto same = [&name](const SceneView& view) { return view.name == *name; };
        // The first view of a name wins. Only kept views are compared, since a name has to tell
        // the menu's entries apart.
        if (std::any_of(views.begin(), views.end(), same)) {
            leave(index, "it repeats the name \"" + *name + "\"");
            continue;
        }
        std::optional<std::string> declared = platform::valueAt<std::string>(record, "title");
        std::string title = declared && isUtf8(*declared) ? menuTitle(*declared) : std::string();
        // Holds for an empty title as well as for one of blanks, including blanks that menuTitle
        // made from control characters. The name has passed unfitName by now, so it is fit for
        // menuTitle.
        if (title.find_first_not_of(' ') == std::string::npos)
            title = menuTitle(*name);
        views.push_back(SceneView { *name, std::move(title) });
    }
    return views;
}

} // namespace vesko::app
