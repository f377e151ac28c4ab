// The record of everything that crosses the simulated platform: one record per platform call,
// and one per event the port reports to the core. `vesko-sim` prints these records; tests read
// them directly.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

class Trace {
public:
    void record(std::string kind, std::optional<std::string> text);
    void call(std::string text) { record("call", std::move(text)); }
    void event(std::string text) { record("event", std::move(text)); }
    void warning(std::string text) { record("warning", std::move(text)); }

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
    std::vector<TraceRecord> m_records;
    TraceListener* m_listener = nullptr;
    bool m_recording = true;
    bool m_keeping = true;
};

// "true" or "false".
inline const char* trueFalse(bool value)
{
    return value ? "true" : "false";
}
// A number as printf's %g writes it.
std::string formatNumber(double value);
// "X,Y,W,H", each as %g.
std::string formatRect(const Rect& rect);
// Booleans as true/false, whole numbers in decimal, other numbers as %g, text as it stands.
std::string formatValue(const Value& value);

} // namespace vesko::platform::sim
