/*
 * Stands in for a real application object by working from scripted state: the launch calls the
 * delegate directly, queries read the world, and an alert takes its answer from the front of the
 * world's queue. Trace lines are written before the step they describe, so a request stands ahead
 * of whatever it sets off. A delegate has to be set before run() or launch(), otherwise no launch
 * happens.
 */
#include "platform/sim/application.h"

namespace vesko::platform::sim {

namespace {

    // What an alert shows when the caller added no button.
    constexpr const char* kPlatformButton = "OK";

} // namespace

std::string describeAlert(const Alert& alert)
{
    std::string text = alert.messageText + " / " + alert.informativeText + " / ";
    if (alert.buttons.empty())
        text += kPlatformButton;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += alert.buttons[i];
    }
    if (alert.showsSuppressionButton)
        text += " / box " + alert.suppressionTitle;
    return text;
}

SimApplication::SimApplication(
    Trace& trace, World& world, VirtualRunLoop& runLoop, std::function<void()> ended)
    : m_trace(trace)
    , m_world(world)
    , m_runLoop(runLoop)
    , m_ended(std::move(ended))
{
}

void SimApplication::setActivationPolicyAccessory()
{
    m_trace.call("application.setActivationPolicyAccessory");
    m_accessory = true;
}

void SimApplication::setDelegate(ApplicationDelegate* delegate)
{
    m_trace.call(delegate ? "application.setDelegate" : "application.setDelegate none");
    m_delegate = delegate;
}

void SimApplication::run()
{
    m_trace.call("application.run");
    // The result is ignored on purpose of the flow: after an earlier launch(), or with no
    // delegate, the queued tasks still run.
    launch();
    m_runLoop.runTasks();
}

bool SimApplication::launch()
{
    if (m_launched || !m_delegate)
        return false;
    // Set before the delegate is called, so a callback that calls launch() or run() again cannot
    // start a second launch.
    m_launched = true;
    m_trace.event("will finish launching");
    m_delegate->applicationWillFinishLaunching();
    m_trace.event("did finish launching");
    m_delegate->applicationDidFinishLaunching();
    return true;
}

void SimApplication::terminate()
{
    m_trace.record("terminate");
    if (m_ended) {
        // Moved out and cleared before the call, so a terminate() made from inside the callback
        // finds nothing left to run. The explicit nullptr is needed because a moved-from
        // std::function may still hold something.
        auto ended = std::move(m_ended);
        m_ended = nullptr;
        ended();
    }
}

void SimApplication::activateIgnoringOtherApps()
{
    m_trace.record("activate");
}

bool SimApplication::launchedAsLoginItem() const
{
    m_trace.call("application.launchedAsLoginItem", "->", m_world.launchedAsLoginItem);
    return m_world.launchedAsLoginItem;
}

std::optional<std::string> SimApplication::requestedPage() const
{
    m_trace.call("application.requestedPage", "->", m_world.requestedPage.value_or("none"));
    return m_world.requestedPage;
}

AlertAnswer SimApplication::runModal(const Alert& alert)
{
    m_trace.record("alert", describeAlert(alert));
    // With an empty queue the default-made answer is used.
    QueuedAnswer queued;
    if (!m_world.alertAnswers.empty()) {
        queued = m_world.alertAnswers.front();
        m_world.alertAnswers.pop_front();
    }
    // A user can press only a button that is there, and tick only a box that is shown.
    const std::size_t buttonCount = alert.buttons.empty() ? 1 : alert.buttons.size();
    // With one button a queued second-button press falls back to index 0; with two or more it
    // gives 1.
    const std::size_t pressed = queued.secondButton && buttonCount > 1 ? 1 : 0;
    AlertAnswer answer;
    // A dismissed alert also reports button 0, so callers must look at `dismissed` to tell it from
    // a press of the first button.
    answer.button = queued.dismissed ? 0 : pressed;
    answer.suppressionOn = queued.ticked && alert.showsSuppressionButton;
    answer.dismissed = queued.dismissed;
    std::string title = queued.dismissed ? "dismissed"
        : alert.buttons.empty()          ? kPlatformButton
                                         : alert.buttons[pressed];
    m_trace.record("answer", title + (answer.suppressionOn ? " ticked" : ""));
    return answer;
}

} // namespace vesko::platform::sim
