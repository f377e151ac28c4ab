// The contract's RunningCopies service on Linux: the running copies of the application, met on the
// session bus (bus_names.h). This copy owns its instance name and answers BundlePath; the others
// are found by their instance names, their process identifiers come from the bus
// (GetConnectionUnixProcessID), not from the names. A copy is ended by force only once it is
// proven one (see forceTerminate in running_copies.cpp).
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/platform.h"

#include <functional>
#include <memory>
#include <optional>

namespace vesko::platform::gtk {

// This copy's presence on the bus, for as long as it lives.
class CopyRegistration {
public:
    // Owns the instance name of `bundleIdentifier` for this process and exports BundlePath;
    // does nothing without a bus or with an identifier that makes no bus name. What it cannot do
    // (a newer copy then does not find this one) goes to `report`, a line for the log.
    CopyRegistration(GDBusConnection* sessionBus, const std::string& bundleIdentifier, std::string bundlePath,
        const std::function<void(const std::string&)>& report);
    ~CopyRegistration();
    CopyRegistration(const CopyRegistration&) = delete;
    CopyRegistration& operator=(const CopyRegistration&) = delete;

    // What a launch of this same program asks of this copy, on the main thread; it answers
    // whether the copy runs and will show that it is on (a copy on its way out will not). Only
    // a process that runs this process's own executable file may ask.
    void setReopen(std::function<bool()> reopen) { m_state->reopen = std::move(reopen); }

    // What the bus object answers from.
    struct State {
        std::string bundlePath;
        std::function<bool()> reopen;
    };

private:
    GObjectPtr<GDBusConnection> m_bus;
    std::unique_ptr<State> m_state;
    guint m_object = 0;
    std::string m_name; // empty unless owned
};

class GtkRunningCopies final : public RunningCopies {
public:
    // Receives a line for the log: which process a forced termination ended or spared, and why.
    using Report = std::function<void(const std::string&)>;

    // `sessionBus` may be null: then no copy is ever found. `ownBundlePath` is this copy's, which
    // cannot ask itself over the bus while it waits for the answer.
    GtkRunningCopies(GDBusConnection* sessionBus, std::string ownBundlePath, Report report);

    // The copies in the bus's order of names, this one included. Any process of the user may own
    // a copy's name; one that does not answer is still listed (without a bundle path), and the
    // answers are waited for half a second in all, however many there are.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        const std::string& bundleIdentifier) const override;
    // The other copies that are proven ones (see forceTerminate), without their bundle paths:
    // impostors left out.
    std::vector<std::shared_ptr<RunningApplication>> provenCopies(const std::string& bundleIdentifier) const;
    // Asks a proven copy that runs this very executable file (this program, opened again) to
    // show that it is on; its process identifier once one answered, none otherwise.
    std::optional<std::int32_t> reopenSameProgram(const std::string& bundleIdentifier) const;

private:
    // A process that owns a copy's instance name, as the bus tells it.
    struct NamedCopy {
        std::string name;
        std::int32_t pid;
    };
    std::vector<NamedCopy> namedCopies(const std::string& bundleIdentifier) const;

    GObjectPtr<GDBusConnection> m_bus;
    std::string m_ownBundlePath;
    Report m_report;
};

} // namespace vesko::platform::gtk
