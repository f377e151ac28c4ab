/*
 * Turns calls and events into text records, passing each to the listener and, if keeping is on, to
 * the stored list. The formatting functions fix how values look in those records.
 */
#include "platform/sim/trace.h"

#include <array>
#include <cstdio>

namespace vesko::platform::sim {

std::string TraceRecord::line() const
{
    // Absent and empty text differ: "log" without text prints "log", with empty text "log: ".
    if (!text)
        return kind;
    return kind + ": " + *text;
}

bool isTraceKind(std::string_view kind)
{
    static constexpr std::string_view kinds[] = { "log", "js", "load", "window", "view", "status", "menu",
        "alert", "answer", "activate", "default", "post", "force-terminate", "login", "updates", "update",
        "response", "fail", "missing", "available", "terminate", "warning", "note" };
    for (std::string_view known : kinds) {
        if (known == kind)
            return true;
    }
    return false;
}

void Trace::add(std::string kind, std::optional<std::string> text)
{
    TraceRecord made { std::move(kind), std::move(text) };
    // The listener comes first because the record is moved into the list afterwards. It must copy
    // whatever it wants to keep.
    if (m_listener)
        m_listener->traced(made);
    if (m_keeping)
        m_records.push_back(std::move(made));
}

std::vector<std::string> Trace::lines(std::string_view kind, std::size_t from) const
{
    std::vector<std::string> lines;
    // A start at or past the end gives an empty result.
    for (std::size_t i = from; i < m_records.size(); ++i) {
        if (m_records[i].kind == kind)
            lines.push_back(m_records[i].line());
    }
    return lines;
}

std::string formatNumber(double value)
{
    std::array<char, 64> buffer {};
    // %g keeps six significant digits: 0.5 stays "0.5", but 1234567 becomes "1.23457e+06".
    std::snprintf(buffer.data(), buffer.size(), "%g", value);
    return buffer.data();
}

std::string formatRect(const Rect& rect)
{
    return formatNumber(rect.x) + "," + formatNumber(rect.y) + "," + formatNumber(rect.width) + ","
        + formatNumber(rect.height);
}

std::string formatValue(const Value& value)
{
    if (const bool* flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const double* number = std::get_if<double>(&value))
        return formatNumber(*number);
    return std::get<std::string>(value);
}

} // namespace vesko::platform::sim
