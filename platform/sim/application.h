// The application object of the simulated process: its delegate, the launch, termination, and
// modal alerts answered from the world's queue of answers.
#pragma once

#include "platform/platform.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

#include <functional>

namespace vesko::platform::sim {

class SimApplication final : public Application {
public:
    // `ended` runs once, when the process ends by terminate().
    SimApplication(Trace& trace, World& world, VirtualRunLoop& runLoop, std::function<void()> ended);

    void setActivationPolicyAccessory() override;
    void setDelegate(ApplicationDelegate* delegate) override;
    // There is no event source to wait for: the loop launches the application if that has not
    // happened yet, runs what the launch queued for the main thread, and returns.
    void run() override;
    void terminate() override;
    void activateIgnoringOtherApps() override;
    bool launchedAsLoginItem() const override;
    std::optional<std::string> requestedPage() const override;
    AlertAnswer runModal(const Alert& alert) override;

    ApplicationDelegate* delegate() const { return m_delegate; }
    bool isAccessory() const { return m_accessory; }
    bool launched() const { return m_launched; }
    // Will-finish-launching, then did-finish-launching; answers false (and does nothing) when
    // the application has launched before or has no delegate.
    bool launch();

private:
    Trace& m_trace;
    World& m_world;
    VirtualRunLoop& m_runLoop;
    std::function<void()> m_ended;
    ApplicationDelegate* m_delegate = nullptr;
    bool m_accessory = false;
    bool m_launched = false;
};

// "MESSAGE / INFORMATIVE / BUTTON[, BUTTON][ / box TITLE]".
std::string describeAlert(const Alert& alert);

} // namespace vesko::platform::sim
