#include "platform/gtk/application.h"

#include <csignal>
#include <glib-unix.h>
#include <utility>

namespace vesko::platform::gtk {

namespace {
    // GTK's own response ids are negative; the buttons answer with their index.
    constexpr int kFirstButton = 0;
} // namespace

GtkWallpaperApplication::GtkWallpaperApplication(bool launchedAsLoginItem, std::optional<std::string> page)
    : m_launchedAsLoginItem(launchedAsLoginItem)
    , m_page(std::move(page))
{
}

void GtkWallpaperApplication::run()
{
    if (m_terminated)
        return;
    if (m_delegate)
        m_delegate->applicationWillFinishLaunching();
    guint launch = g_idle_add(finishLaunching, this);
    guint term = g_unix_signal_add(SIGTERM, signalled, this);
    guint interrupt = g_unix_signal_add(SIGINT, signalled, this);
    gtk_main();
    for (guint source : { launch, term, interrupt, std::exchange(m_reopen, 0u) }) {
        if (GSource* pending = source ? g_main_context_find_source_by_id(nullptr, source) : nullptr)
            g_source_destroy(pending);
    }
}

gboolean GtkWallpaperApplication::finishLaunching(gpointer data)
{
    auto* self = static_cast<GtkWallpaperApplication*>(data);
    if (self->m_delegate && !self->m_terminated)
        self->m_delegate->applicationDidFinishLaunching();
    self->m_launched = true;
    return G_SOURCE_REMOVE;
}

bool GtkWallpaperApplication::reopen()
{
    if (!m_delegate || !m_launched || m_terminated)
        return false;
    // After the asking launch has its answer: the notice runs a loop of its own.
    if (!m_reopen)
        m_reopen = g_idle_add(
            [](gpointer data) {
                auto* self = static_cast<GtkWallpaperApplication*>(data);
                self->m_reopen = 0;
                // A desktop shows this copy's windows whatever it is asked: they are all visible.
                if (self->m_delegate && !self->m_terminated)
                    self->m_delegate->applicationShouldHandleReopen(true);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    return true;
}

gboolean GtkWallpaperApplication::signalled(gpointer data)
{
    static_cast<GtkWallpaperApplication*>(data)->terminate();
    return G_SOURCE_CONTINUE;
}

void GtkWallpaperApplication::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // Every alert that is up ends, an alert opened over another one too: each runs a loop of its
    // own inside the one below it, and each loop returns once its alert has answered.
    for (auto modal = m_modals.rbegin(); modal != m_modals.rend(); ++modal)
        gtk_dialog_response(*modal, GTK_RESPONSE_DELETE_EVENT);
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

AlertAnswer GtkWallpaperApplication::runModal(const Alert& alert)
{
    AlertAnswer answer;
    answer.dismissed = true;
    if (m_terminated)
        return answer;
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(
            GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    std::vector<std::string> buttons
        = alert.buttons.empty() ? std::vector<std::string> { "OK" } : alert.buttons;
    // GTK puts the default button last, on the right; the first button is the default here.
    for (std::size_t i = buttons.size(); i-- > 0;)
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), kFirstButton + int(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kFirstButton);

    GtkWidget* suppression = nullptr;
    if (alert.showsSuppressionButton) {
        suppression = gtk_check_button_new_with_label(alert.suppressionTitle.c_str());
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        gtk_box_pack_start(GTK_BOX(area), suppression, FALSE, FALSE, 0);
        gtk_widget_show(suppression);
    }
    // Taskbars and window lists name the alert by the application it comes from.
    if (const char* name = g_get_application_name())
        gtk_window_set_title(GTK_WINDOW(dialog), name);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_present(GTK_WINDOW(dialog));

    m_modals.push_back(GTK_DIALOG(dialog));
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::erase(m_modals, GTK_DIALOG(dialog));
    // Any other response (Escape, the close button, the end of the process) presses no button.
    answer.dismissed = response < kFirstButton || response >= kFirstButton + int(buttons.size());
    answer.button = answer.dismissed ? 0 : static_cast<std::size_t>(response - kFirstButton);
    answer.suppressionOn = suppression && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(suppression));
    gtk_widget_destroy(dialog);
    return answer;
}

} // namespace vesko::platform::gtk
