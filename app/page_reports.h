// What the page says of itself (its console's errors, the exceptions nothing caught, the files
// it asked for and did not get), as lines for the log: its author has no other place to learn
// of them. A page may say a great deal, so the log takes a few a minute; the rest are counted,
// and the count goes to the log once that minute is over.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vesko::app {

class PageReportBudget {
public:
    static constexpr std::size_t kReportsPerWindow = 5;
    static constexpr double kWindowSeconds = 60.0;

    // Whether a report at `now` (seconds on a clock that only goes forward) goes to the log; one
    // that does not is counted as left out. A report after the window opens the next one.
    bool admit(double now);
    // The reports left out of a window that has ended by `now`, once; 0 when there are none.
    std::size_t takeLeftOut(double now);
    // When the window that has reports left out ends; none while none were left out.
    std::optional<double> leftOutUntil() const;

private:
    std::optional<double> m_windowBegan;
    std::size_t m_admitted = 0;
    std::size_t m_leftOut = 0;
};

// The log line for a report: what kind it is, then the page's text cut to a few hundred bytes
// (at a character's end); the log writer keeps it on its line.
std::string pageReportLine(platform::PageReport kind, std::string_view text);

// "… N more left out".
std::string leftOutLine(std::size_t count);

// The page's reports as they reach the log: what it says of itself within the budget, with the
// count of those left out once their minute is over, and what it was refused once a kind for
// each page loaded.
class PageReportLog : public std::enable_shared_from_this<PageReportLog> {
public:
    // The count's timer holds the log weakly, so it is owned by a shared_ptr.
    static std::shared_ptr<PageReportLog> make(platform::Platform& platform);

    void report(platform::PageReport kind, const std::string& text);
    // A new page is loading: what it is refused is told afresh.
    void pageWillLoad() { m_refusedThisPage.clear(); }

private:
    explicit PageReportLog(platform::Platform& platform)
        : m_platform(platform)
    {
    }

    platform::Platform& m_platform;
    PageReportBudget m_budget;
    // The kinds of request the page shown was refused, each told once.
    std::set<std::string> m_refusedThisPage;
    std::shared_ptr<platform::Timer> m_leftOutTimer;
};

} // namespace vesko::app
