// The small services whose answers are world values: user defaults, process information, power
// sources, screens, the login-item service and the update controller.
#pragma once

#include "platform/platform.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

namespace vesko::platform::sim {

// Kept in the world's map, so a test sees what the core wrote and a scenario sets what it reads.
class SimDefaults final : public Defaults {
public:
    SimDefaults(Trace& trace, World& world);
    std::optional<Value> object(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;

private:
    Trace& m_trace;
    World& m_world;
};

class SimProcessInfo final : public ProcessInfo {
public:
    SimProcessInfo(Trace& trace, const World& world, const VirtualRunLoop& clock);
    // The world's uptime plus the virtual time passed.
    double systemUptime() const override;
    bool isLowPowerModeEnabled() const override;
    ThermalState thermalState() const override;
    std::int32_t processIdentifier() const override;

private:
    Trace& m_trace;
    const World& m_world;
    const VirtualRunLoop& m_clock;
};

class SimPowerSources final : public PowerSources {
public:
    SimPowerSources(Trace& trace, const World& world);
    std::optional<std::string> providingPowerSourceType() const override;

private:
    Trace& m_trace;
    const World& m_world;
};

class SimScreens final : public Screens {
public:
    SimScreens(Trace& trace, const World& world);
    std::vector<Rect> screenFrames() const override;

private:
    Trace& m_trace;
    const World& m_world;
};

class SimLoginItemService final : public LoginItemService {
public:
    SimLoginItemService(Trace& trace, World& world);
    LoginItemStatus status() const override;
    std::optional<std::string> registerService() override;
    std::optional<std::string> unregisterService() override;
    void openSystemSettingsLoginItems() override;

private:
    std::optional<std::string> change(LoginItemStatus afterSuccess);

    Trace& m_trace;
    World& m_world;
};

// Every controller the platform makes works on the world's two flags.
class SimUpdateController final : public UpdateController {
public:
    SimUpdateController(Trace& trace, World& world);
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;
    void checkForUpdates() override;
    void setDelegate(UpdateControllerDelegate* delegate) override;

private:
    Trace& m_trace;
    World& m_world;
    UpdateControllerDelegate* m_delegate = nullptr;
};

} // namespace vesko::platform::sim
