#include "app/page_reports.h"

#include "log/log.h"

#include <algorithm>

#include <cmath>

namespace vesko {

namespace app {

    namespace {
        constexpr std::size_t kMaxReportBytes = 300;
    } // namespace

    bool PageReportBudget::admit(double now)
    {
        if (!m_windowBegan || now - *m_windowBegan >= kWindowSeconds) {
            m_windowBegan = now;
            m_admitted = 0;
            // A count not taken yet belongs to the window before; it is not carried over.
            m_leftOut = 0;
        }
        if (m_admitted < kReportsPerWindow) {
            ++m_admitted;
            return true;
        }
        ++m_leftOut;
        return false;
    }

    std::size_t PageReportBudget::takeLeftOut(double now)
    {
        if (!m_windowBegan || now - *m_windowBegan < kWindowSeconds)
            return 0;
        return std::exchange(m_leftOut, 0);
    }

    std::optional<double> PageReportBudget::leftOutUntil() const
    {
        if (!m_windowBegan || m_leftOut == 0)
            return std::nullopt;
        return *m_windowBegan + kWindowSeconds;
    }

    std::string pageReportLine(platform::PageReport kind, std::string_view text)
    {
        std::string line;
        switch (kind) {
        case platform::PageReport::consoleError:
            line = "the page's console: ";
            break;
        case platform::PageReport::uncaughtException:
            line = "the page threw: ";
            break;
        case platform::PageReport::notFound:
            line = "not found: ";
            break;
        case platform::PageReport::downloadRefused:
            line = "download refused: ";
            break;
        case platform::PageReport::windowRefused:
            line = "refused what the page asked for: ";
            break;
        }
        if (text.size() <= kMaxReportBytes)
            return line.append(text);
        // Cut where no UTF-8 sequence goes on.
        std::size_t end = kMaxReportBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        return line.append(text.substr(0, end)).append("\u2026");
    }

    std::string leftOutLine(std::size_t count)
    {
        return "\u2026 " + std::to_string(count) + " more left out";
    }

    std::shared_ptr<PageReportLog> PageReportLog::make(platform::Platform& platform)
    {
        return std::shared_ptr<PageReportLog>(new PageReportLog(platform));
    }

    void PageReportLog::report(platform::PageReport kind, const std::string& text)
    {
        // What the page was refused is said once a kind for each page loaded, which bounds it
        // already: it does not take the place of what else the page says.
        if (kind == platform::PageReport::windowRefused) {
            if (m_refusedThisPage.insert(text).second)
                log(m_platform, pageReportLine(kind, text));
            return;
        }
        const double now = m_platform.processInfo().systemUptime();
        if (std::size_t leftOut = m_budget.takeLeftOut(now))
            log(m_platform, leftOutLine(leftOut));
        if (m_budget.admit(now)) {
            log(m_platform, pageReportLine(kind, text));
            return;
        }
        // The first left out of a window says when the count is to be told.
        std::optional<double> until = m_budget.leftOutUntil();
        if (!until || m_leftOutTimer)
            return;
        m_leftOutTimer = m_platform.runLoop().scheduleTimer(
            std::max(0.0, *until - now), false, [weak = weak_from_this()] {
                std::shared_ptr<PageReportLog> self = weak.lock();
                if (!self)
                    return;
                self->m_leftOutTimer.reset();
                const double at = self->m_platform.processInfo().systemUptime();
                if (std::size_t count = self->m_budget.takeLeftOut(at))
                    log(self->m_platform, leftOutLine(count));
            });
    }

} // namespace app

} // namespace vesko
