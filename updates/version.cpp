#include "updates/version.h"

#include <algorithm>
#include <cctype>

namespace vesko::updates {

namespace {
    std::string_view takePart(std::string_view& text)
    {
        std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return part;
    }

    // Numbers of any length compare without overflow: without leading zeros, the longer is the
    // larger, and equal lengths compare as text.
    int compareNumbers(std::string_view left, std::string_view right)
    {
        while (left.size() > 1 && left.front() == '0')
            left.remove_prefix(1);
        while (right.size() > 1 && right.front() == '0')
            right.remove_prefix(1);
        if (left.size() != right.size())
            return left.size() < right.size() ? -1 : 1;
        int order = left.compare(right);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }

    // A part is its leading number and the text after it ("4b": 4 and "b"); a part without a
    // number comes before every part with one. Comparing (number, text) in that order keeps the
    // order total, so that the newest of several versions is well defined. Text that begins with
    // a letter marks a pre-release of its number ("4b", "4beta2", "4rc1"), which comes before
    // that number's release ("4") and after the releases before it.
    int compareParts(std::string_view left, std::string_view right)
    {
        if (left.empty())
            left = "0";
        if (right.empty())
            right = "0";
        std::size_t leftDigits = std::min(left.find_first_not_of("0123456789"), left.size());
        std::size_t rightDigits = std::min(right.find_first_not_of("0123456789"), right.size());
        if ((leftDigits == 0) != (rightDigits == 0))
            return leftDigits == 0 ? -1 : 1;
        if (leftDigits > 0) {
            if (int order = compareNumbers(left.substr(0, leftDigits), right.substr(0, rightDigits)))
                return order;
        }
        std::string_view leftText = left.substr(leftDigits);
        std::string_view rightText = right.substr(rightDigits);
        // Pre-releases, then the release, then whatever else follows the number ("4-1").
        auto rank = [](std::string_view text) {
            if (text.empty())
                return 1;
            return std::isalpha(static_cast<unsigned char>(text.front())) ? 0 : 2;
        };
        if (leftDigits > 0 && rank(leftText) != rank(rightText))
            return rank(leftText) < rank(rightText) ? -1 : 1;
        int order = leftText.compare(rightText);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
} // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    while (!a.empty() || !b.empty()) {
        if (int order = compareParts(takePart(a), takePart(b)))
            return order;
    }
    return 0;
}

} // namespace vesko::updates
