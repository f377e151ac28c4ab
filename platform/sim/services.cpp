/*
 * Implements the small platform services as thin layers over one shared World. Reads take the
 * current world value and trace it; writes record the request and then change the world, so a
 * later read, also through another service object on the same world, sees the change. Two services
 * add something of their own: the process information adds the virtual clock to the uptime, and
 * the login-item service uses up one-time outcomes set in the world. The update controller also
 * passes a check request on to its delegate.
 */
#include "platform/sim/services.h"

namespace vesko::platform::sim {

namespace {

    const char* onOff(bool on)
    {
        return on ? "on" : "off";
    }

    std::string thermalName(ThermalState state)
    {
        switch (state) {
        case ThermalState::nominal:
            return "nominal";
        case ThermalState::fair:
            return "fair";
        case ThermalState::serious:
            return "serious";
        case ThermalState::critical:
            return "critical";
        }
        // A value outside the four enumerators is still traced, as its number: 7 gives "7".
        return std::to_string(static_cast<int>(state));
    }

} // namespace

SimDefaults::SimDefaults(Trace& trace, World& world)
    : m_trace(trace)
    , m_world(world)
{
}

std::optional<Value> SimDefaults::object(const std::string& key) const
{
    // Uses find() because operator[] would add an entry for a key that is merely read. A missing
    // key answers an empty optional.
    auto found = m_world.defaults.find(key);
    std::optional<Value> value;
    if (found != m_world.defaults.end())
        value = found->second;
    m_trace.call("defaults.object", key, "->", value);
    return value;
}

void SimDefaults::setBool(const std::string& key, bool value)
{
    m_trace.record("default", key, "=", value);
    // Creates the key or replaces its earlier value, including one written by setString().
    m_world.defaults[key] = value;
}

void SimDefaults::setString(const std::string& key, const std::string& value)
{
    m_trace.record("default", key, "=", value);
    m_world.defaults[key] = value;
}

SimProcessInfo::SimProcessInfo(Trace& trace, const World& world, const VirtualRunLoop& clock)
    : m_trace(trace)
    , m_world(world)
    , m_clock(clock)
{
}

double SimProcessInfo::systemUptime() const
{
    // With a world uptime of 100 and 2.5 virtual seconds passed, this answers 102.5. Between
    // advances of the clock the answer stays the same unless the world's uptime is changed.
    double uptime = m_world.uptime + m_clock.elapsed();
    m_trace.call("processInfo.systemUptime", "->", uptime);
    return uptime;
}

bool SimProcessInfo::isLowPowerModeEnabled() const
{
    m_trace.call("processInfo.isLowPowerModeEnabled", "->", m_world.lowPowerMode);
    return m_world.lowPowerMode;
}

ThermalState SimProcessInfo::thermalState() const
{
    m_trace.call("processInfo.thermalState", "->", thermalName(m_world.thermal));
    return m_world.thermal;
}

std::int32_t SimProcessInfo::processIdentifier() const
{
    m_trace.call("processInfo.processIdentifier", "->", m_world.pid);
    return m_world.pid;
}

SimPowerSources::SimPowerSources(Trace& trace, const World& world)
    : m_trace(trace)
    , m_world(world)
{
}

std::optional<std::string> SimPowerSources::providingPowerSourceType() const
{
    std::optional<std::string> type;
    switch (m_world.power) {
    case PowerSource::ac:
        type = "AC Power";
        break;
    case PowerSource::battery:
        type = "Battery Power";
        break;
    case PowerSource::ups:
        type = "UPS Power";
        break;
    // Both cases leave the type empty, so a caller cannot tell them apart by the answer.
    case PowerSource::none:
    case PowerSource::untyped:
        break;
    }
    m_trace.call("powerSources.providingPowerSourceType", "->", type);
    return type;
}

SimScreens::SimScreens(Trace& trace, const World& world)
    : m_trace(trace)
    , m_world(world)
{
}

std::vector<Rect> SimScreens::screenFrames() const
{
    // All frames go into one trace line, and an empty list is written as "none" so that it stays
    // visible in the trace.
    std::string text = "screens.screenFrames ->";
    for (const Rect& frame : m_world.screens)
        text += " " + formatRect(frame);
    if (m_world.screens.empty())
        text += " none";
    m_trace.call(text);
    return m_world.screens;
}

SimLoginItemService::SimLoginItemService(Trace& trace, World& world)
    : m_trace(trace)
    , m_world(world)
{
}

LoginItemStatus SimLoginItemService::status() const
{
    m_trace.call("login.status", "->", static_cast<int>(m_world.loginStatus));
    return m_world.loginStatus;
}

std::optional<std::string> SimLoginItemService::registerService()
{
    m_trace.record("login", "register");
    return change(LoginItemStatus::enabled);
}

std::optional<std::string> SimLoginItemService::unregisterService()
{
    m_trace.record("login", "unregister");
    return change(LoginItemStatus::notRegistered);
}

// Shared end of registering and unregistering; answers the failure text, or nullopt on success.
// Take status notRegistered and a loginFailure of "denied": the first registerService() answers
// "denied" and leaves the status alone, the second answers nullopt and sets enabled.
std::optional<std::string> SimLoginItemService::change(LoginItemStatus afterSuccess)
{
    if (m_world.loginFailure) {
        std::optional<std::string> failure = std::move(m_world.loginFailure);
        // Moving from an optional leaves it engaged, so without the reset the next attempt would
        // fail too. A failed attempt does not use up loginStatusAfter.
        m_world.loginFailure.reset();
        return failure;
    }
    // A preset loginStatusAfter wins over the usual result for one success: with notRegistered
    // preset, even a successful registration ends as notRegistered.
    m_world.loginStatus = m_world.loginStatusAfter.value_or(afterSuccess);
    m_world.loginStatusAfter.reset();
    return std::nullopt;
}

void SimLoginItemService::openSystemSettingsLoginItems()
{
    m_trace.record("login", "open-settings");
}

SimUpdateController::SimUpdateController(Trace& trace, World& world)
    : m_trace(trace)
    , m_world(world)
{
}

bool SimUpdateController::automaticallyChecksForUpdates() const
{
    m_trace.call(std::string("updates.automaticallyChecksForUpdates -> ")
        + onOff(m_world.automaticallyChecksForUpdates));
    return m_world.automaticallyChecksForUpdates;
}

void SimUpdateController::setAutomaticallyChecksForUpdates(bool on)
{
    m_trace.record("updates", std::string("check=") + onOff(on));
    m_world.automaticallyChecksForUpdates = on;
}

bool SimUpdateController::automaticallyDownloadsUpdates() const
{
    m_trace.call(std::string("updates.automaticallyDownloadsUpdates -> ")
        + onOff(m_world.automaticallyDownloadsUpdates));
    return m_world.automaticallyDownloadsUpdates;
}

void SimUpdateController::setAutomaticallyDownloadsUpdates(bool on)
{
    m_trace.record("updates", std::string("download=") + onOff(on));
    m_world.automaticallyDownloadsUpdates = on;
}

void SimUpdateController::checkForUpdates()
{
    m_trace.record("updates", "check-for-updates");
    // The delegate is called before checkForUpdates() returns. Without one, the request is just
    // recorded.
    if (m_delegate)
        m_delegate->updateCheckRequested();
}

void SimUpdateController::setDelegate(UpdateControllerDelegate* delegate)
{
    // The pointer is not owned: it must be replaced or set to nullptr before the delegate is
    // destroyed. Unlike the two flags, it belongs to this controller alone.
    m_delegate = delegate;
}

} // namespace vesko::platform::sim
