#include "platform/gtk/glib/notification_center.h"

namespace vesko::platform::gtk {

void GtkNotificationCenter::addObserver(Notification notification, std::function<void()> handler)
{
    m_observers.emplace_back(notification, std::move(handler));
}

void GtkNotificationCenter::post(Notification notification)
{
    // By index: a handler may add observers while this runs.
    for (std::size_t i = 0; i < m_observers.size(); ++i) {
        if (m_observers[i].first == notification) {
            std::function<void()> handler = m_observers[i].second;
            handler();
        }
    }
}

} // namespace vesko::platform::gtk
