// An in-process notification centre: the port's event sources post to it, the core observes.
#pragma once

#include "platform/platform.h"

#include <vector>

namespace vesko::platform::gtk {

class GtkNotificationCenter final : public NotificationCenter {
public:
    void addObserver(Notification notification, std::function<void()> handler) override;
    // Runs the handlers of `notification` in the order they were added.
    void post(Notification notification);

private:
    std::vector<std::pair<Notification, std::function<void()>>> m_observers;
};

} // namespace vesko::platform::gtk
