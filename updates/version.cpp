#include "updates/version.h"

namespace vesko::updates {

namespace {
    std::string_view takePart(std::string_view& text)
    {
        std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return part;
    }

    bool isNumber(std::string_view part)
    {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    }
} // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    while (!a.empty() || !b.empty()) {
        std::string_view left = takePart(a);
        std::string_view right = takePart(b);
        int order = 0;
        if (isNumber(left) && isNumber(right)) {
            // Numbers of any length compare without overflow: drop leading zeros, then the
            // longer is the larger, and equal lengths compare as text.
            while (left.size() > 1 && left.front() == '0')
                left.remove_prefix(1);
            while (right.size() > 1 && right.front() == '0')
                right.remove_prefix(1);
            order = left.size() != right.size() ? (left.size() < right.size() ? -1 : 1) : left.compare(right);
        } else {
            order = (left.empty() ? std::string_view("0") : left)
                        .compare(right.empty() ? std::string_view("0") : right);
        }
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace vesko::updates
