// The record of everything that crosses the simulated platform: one record per platform call,
// and one per event the port reports to the core. `vesko-sim` prints these records; tests read
// them directly.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vesko::platform::sim {

struct TraceRecord {
    // What the record is about: "log", "window", "load", ... for the lines of a scenario's
    // trace, "call" for any other platform call, "event" for what the port reported to the
    // core, "warning" for a call the platform's contract does not allow, "note" for what a
    // scenario asked and the platform could not do (no such menu entry, no web view).
    std::string kind;
    // Absent for the bare lines ("activate", "terminate").
    std::optional<std::string> text;

    // The printed form: "kind: text", or the kind alone.
    std::string line() const;
    bool operator==(const TraceRecord&) const = default;
};

// Whether records of this kind are lines of a scenario's trace (as opposed to "call" and
// "event" records, which are printed only on request).
bool isTraceKind(std::string_view kind);

// Receives every record as it is made, on the main thread.
class TraceListener {
public:
    virtual ~TraceListener() = default;
    virtual void traced(const TraceRecord& record) = 0;
};

// "true" or "false".
inline const char* trueFalse(bool value)
{
    return value ? "true" : "false";
}
// "ok" or "failed", for the outcome of a call.
inline const char* okOrFailed(bool ok)
{
    return ok ? "ok" : "failed";
}
// A number as printf's %g writes it.
std::string formatNumber(double value);
// "X,Y,W,H", each as %g.
std::string formatRect(const Rect& rect);
// Booleans as true/false, whole numbers in decimal, other numbers as %g, text as it stands.
std::string formatValue(const Value& value);

template <typename> inline constexpr bool kIsOptional = false;
template <typename T> inline constexpr bool kIsOptional<std::optional<T>> = true;

// One piece of a trace text: text as it stands, booleans as true/false, whole numbers in
// decimal, other numbers as %g, rectangles as X,Y,W,H, paths as written, values as formatValue
// writes them, and an absent value as "none".
template <typename Piece> std::string tracePiece(const Piece& piece)
{
    if constexpr (std::is_convertible_v<const Piece&, std::string_view>)
        return std::string(std::string_view(piece));
    else if constexpr (std::is_same_v<Piece, bool>)
        return trueFalse(piece);
    else if constexpr (std::is_integral_v<Piece>)
        return std::to_string(piece);
    else if constexpr (std::is_floating_point_v<Piece>)
        return formatNumber(piece);
    else if constexpr (std::is_same_v<Piece, Rect>)
        return formatRect(piece);
    else if constexpr (std::is_same_v<Piece, std::filesystem::path>)
        return piece.string();
    else if constexpr (std::is_same_v<Piece, Value>)
        return formatValue(piece);
    else if constexpr (kIsOptional<Piece>)
        return piece ? tracePiece(*piece) : std::string("none");
    else
        static_assert(kIsOptional<Piece>, "no trace form for this piece");
}

// The pieces, each as tracePiece writes it, joined by single blanks.
template <typename First, typename... Rest> std::string traceText(const First& first, const Rest&... rest)
{
    std::string text = tracePiece(first);
    ((text += ' ', text += tracePiece(rest)), ...);
    return text;
}

// "name=value", the value as tracePiece writes it.
template <typename Piece> std::string keyed(std::string_view name, const Piece& piece)
{
    return std::string(name) + "=" + tracePiece(piece);
}

class Trace {
public:
    // A record of `kind` whose text is the pieces as traceText joins them; with no pieces, the
    // bare line. Nothing is formatted while recording is off.
    template <typename... Pieces> void record(std::string kind, const Pieces&... pieces)
    {
        if (!m_recording)
            return;
        if constexpr (sizeof...(Pieces) == 0)
            add(std::move(kind), std::nullopt);
        else
            add(std::move(kind), traceText(pieces...));
    }
    template <typename... Pieces> void call(const Pieces&... pieces) { record("call", pieces...); }
    template <typename... Pieces> void event(const Pieces&... pieces) { record("event", pieces...); }
    template <typename... Pieces> void warning(const Pieces&... pieces) { record("warning", pieces...); }

    const std::vector<TraceRecord>& records() const { return m_records; }
    // The lines of records of `kind`, in order, from record `from` on.
    std::vector<std::string> lines(std::string_view kind, std::size_t from = 0) const;
    void clear() { m_records.clear(); }

    // Off: records are dropped (benchmarks run the core for a long time on the port).
    void setRecording(bool on) { m_recording = on; }
    // Off: records still reach the listener but are not kept, so that a long run (vesko-sim
    // printing as it goes) takes no more memory the longer it runs. On by default.
    void setKeeping(bool on) { m_keeping = on; }
    // The listener is borrowed; nullptr removes it.
    void setListener(TraceListener* listener) { m_listener = listener; }

private:
    void add(std::string kind, std::optional<std::string> text);

    std::vector<TraceRecord> m_records;
    TraceListener* m_listener = nullptr;
    bool m_recording = true;
    bool m_keeping = true;
};

} // namespace vesko::platform::sim
