#include "platform/gtk/update_controller.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kChecksKey = "automaticallyChecksForUpdates";
    constexpr const char* kDownloadsKey = "automaticallyDownloadsUpdates";
    constexpr double kFirstCheckSeconds = 60.0;
    constexpr double kCheckIntervalSeconds = 24.0 * 60.0 * 60.0;

    bool flag(const Defaults& defaults, const char* key)
    {
        std::optional<Value> value = defaults.object(key);
        const bool* on = value ? std::get_if<bool>(&*value) : nullptr;
        return on && *on;
    }

    std::string_view localName(std::string_view name)
    {
        std::size_t colon = name.rfind(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    bool isVersionName(std::string_view name)
    {
        std::string_view local = localName(name);
        return local == "shortVersionString" || local == "version";
    }

    struct FeedReader {
        std::optional<FeedRelease> newest;
        std::string itemVersion;
        std::string itemLink;
        std::string enclosureUrl;
        std::vector<std::string> elements;
        std::string text;

        void offer()
        {
            if (itemVersion.empty())
                return;
            if (!newest || compareVersions(itemVersion, newest->version) > 0)
                newest = FeedRelease { itemVersion, enclosureUrl.empty() ? itemLink : enclosureUrl };
        }
    };

    void startElement(GMarkupParseContext*, const char* name, const char** attributes, const char** values,
        gpointer data, GError**)
    {
        auto& reader = *static_cast<FeedReader*>(data);
        reader.elements.emplace_back(name);
        reader.text.clear();
        if (localName(name) == "item") {
            reader.itemVersion.clear();
            reader.itemLink.clear();
            reader.enclosureUrl.clear();
        }
        if (localName(name) != "enclosure")
            return;
        for (int i = 0; attributes[i]; ++i) {
            if (std::strcmp(attributes[i], "url") == 0)
                reader.enclosureUrl = values[i];
            // The short version string wins over the build number where both are given.
            else if (localName(attributes[i]) == "shortVersionString"
                || (localName(attributes[i]) == "version" && reader.itemVersion.empty()))
                reader.itemVersion = values[i];
        }
    }

    void endElement(GMarkupParseContext*, const char* name, gpointer data, GError**)
    {
        auto& reader = *static_cast<FeedReader*>(data);
        std::string_view local = localName(name);
        bool inItem = false;
        for (const std::string& element : reader.elements)
            inItem = inItem || localName(element) == "item";
        if (inItem && isVersionName(name) && (local == "shortVersionString" || reader.itemVersion.empty()))
            reader.itemVersion = reader.text;
        else if (inItem && local == "link")
            reader.itemLink = reader.text;
        else if (local == "item")
            reader.offer();
        if (!reader.elements.empty())
            reader.elements.pop_back();
        reader.text.clear();
    }

    void elementText(GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**)
    {
        auto& reader = *static_cast<FeedReader*>(data);
        reader.text.append(text, length);
        while (!reader.text.empty() && g_ascii_isspace(reader.text.back()))
            reader.text.pop_back();
        std::size_t start = 0;
        while (start < reader.text.size() && g_ascii_isspace(reader.text[start]))
            ++start;
        reader.text.erase(0, start);
    }
} // namespace

std::optional<FeedRelease> newestReleaseInFeed(std::string_view feed)
{
    FeedReader reader;
    GMarkupParser parser = { startElement, endElement, elementText, nullptr, nullptr };
    GMarkupParseContext* context
        = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &reader, nullptr);
    bool parsed = g_markup_parse_context_parse(context, feed.data(), gssize(feed.size()), nullptr)
        && g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    if (!parsed)
        return std::nullopt;
    return reader.newest;
}

int compareVersions(std::string_view a, std::string_view b)
{
    while (!a.empty() || !b.empty()) {
        auto take = [](std::string_view& text) {
            std::size_t dot = text.find('.');
            std::string_view part = text.substr(0, dot);
            text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
            return part;
        };
        std::string_view left = take(a);
        std::string_view right = take(b);
        bool numbers = !left.empty() && !right.empty()
            && left.find_first_not_of("0123456789") == std::string_view::npos
            && right.find_first_not_of("0123456789") == std::string_view::npos;
        int order = 0;
        if (numbers) {
            while (left.size() > 1 && left.front() == '0')
                left.remove_prefix(1);
            while (right.size() > 1 && right.front() == '0')
                right.remove_prefix(1);
            order = left.size() != right.size() ? (left.size() < right.size() ? -1 : 1) : left.compare(right);
        } else {
            order = (left.empty() ? std::string_view("0") : left)
                        .compare(right.empty() ? std::string_view("0") : right);
        }
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

struct GtkUpdateController::Check {
    GtkUpdateController* controller;
    bool askedByUser;
};

GtkUpdateController::GtkUpdateController(Defaults& defaults, Application& application, RunLoop& runLoop,
    std::string displayName, std::string version, std::optional<std::string> feedUrl)
    : m_defaults(defaults)
    , m_application(application)
    , m_displayName(std::move(displayName))
    , m_version(std::move(version))
    , m_feedUrl(std::move(feedUrl))
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
    if (!m_feedUrl)
        return;
    auto automaticCheck = [this] {
        if (automaticallyChecksForUpdates())
            startCheck(false);
    };
    m_firstCheck = runLoop.scheduleTimer(kFirstCheckSeconds, false, automaticCheck);
    m_dailyCheck = runLoop.scheduleTimer(kCheckIntervalSeconds, true, automaticCheck);
}

GtkUpdateController::~GtkUpdateController()
{
    g_cancellable_cancel(m_cancellable.get());
    if (m_firstCheck)
        m_firstCheck->invalidate();
    if (m_dailyCheck)
        m_dailyCheck->invalidate();
}

bool GtkUpdateController::automaticallyChecksForUpdates() const
{
    return flag(m_defaults, kChecksKey);
}

void GtkUpdateController::setAutomaticallyChecksForUpdates(bool on)
{
    m_defaults.setBool(kChecksKey, on);
}

bool GtkUpdateController::automaticallyDownloadsUpdates() const
{
    return flag(m_defaults, kDownloadsKey);
}

void GtkUpdateController::setAutomaticallyDownloadsUpdates(bool on)
{
    m_defaults.setBool(kDownloadsKey, on);
}

void GtkUpdateController::performMenuAction(MenuAction action, MenuItem&)
{
    if (action == MenuAction::checkForUpdates)
        checkForUpdates();
}

void GtkUpdateController::checkForUpdates()
{
    if (!m_feedUrl) {
        m_application.runModal({ "Updates are not set up",
            m_displayName + " " + m_version
                + " has no update feed configured, so it cannot look for newer versions. To update it, "
                  "replace "
                  "its bundle with a newer one.",
            {}, false, {} });
        return;
    }
    startCheck(true);
}

void GtkUpdateController::startCheck(bool askedByUser)
{
    if (m_checking)
        return;
    m_checking = true;
    auto* check = new Check { this, askedByUser };
    if (g_str_has_prefix(m_feedUrl->c_str(), "http://") || g_str_has_prefix(m_feedUrl->c_str(), "https://")) {
        if (!m_session)
            m_session = GObjectPtr<GObject>::adopt(G_OBJECT(soup_session_new()));
        g_autoptr(SoupMessage) message = soup_message_new("GET", m_feedUrl->c_str());
        if (!message) {
            delete check;
            finishCheck(askedByUser, std::nullopt, "it is not a valid address");
            return;
        }
        soup_session_send_and_read_async(
            SOUP_SESSION(m_session.get()), message, G_PRIORITY_DEFAULT, m_cancellable.get(), feedRead, check);
        return;
    }
    g_autoptr(GFile) file = g_file_new_for_uri(m_feedUrl->c_str());
    g_file_load_contents_async(file, m_cancellable.get(), feedRead, check);
}

void GtkUpdateController::feedRead(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Check> check(static_cast<Check*>(data));
    g_autoptr(GError) error = nullptr;
    std::optional<std::string> feed;
    if (SOUP_IS_SESSION(source)) {
        g_autoptr(GBytes) body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        SoupMessage* message = soup_session_get_async_result_message(SOUP_SESSION(source), result);
        if (body && message && soup_message_get_status(message) == SOUP_STATUS_OK) {
            gsize size = 0;
            const char* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
            feed = std::string(bytes ? bytes : "", size);
        } else if (body && message && !error) {
            g_set_error(&error, G_IO_ERROR, G_IO_ERROR_FAILED, "the server answered %u %s",
                soup_message_get_status(message), soup_message_get_reason_phrase(message));
        }
    } else {
        char* contents = nullptr;
        gsize size = 0;
        if (g_file_load_contents_finish(G_FILE(source), result, &contents, &size, nullptr, &error)) {
            feed = std::string(contents, size);
            g_free(contents);
        }
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return; // the controller has gone
    check->controller->finishCheck(check->askedByUser, std::move(feed), error ? error->message : "no answer");
}

void GtkUpdateController::finishCheck(
    bool askedByUser, std::optional<std::string> feed, const std::string& failure)
{
    m_checking = false;
    if (!feed) {
        if (askedByUser)
            m_application.runModal({ "Could not check for updates",
                "The update feed " + *m_feedUrl + " could not be read: " + failure + ".", {}, false, {} });
        return;
    }
    std::optional<FeedRelease> newest = newestReleaseInFeed(*feed);
    if (!newest) {
        if (askedByUser)
            m_application.runModal({ "Could not check for updates",
                "The update feed " + *m_feedUrl + " names no version of " + m_displayName + ".", {}, false,
                {} });
        return;
    }
    if (compareVersions(newest->version, m_version) <= 0) {
        if (askedByUser)
            m_application.runModal({ "You're up to date",
                m_displayName + " " + m_version + " is the newest version available.", {}, false, {} });
        return;
    }
    std::vector<std::string> buttons = { "Later" };
    if (!newest->link.empty())
        buttons.insert(buttons.begin(), "Open Download Page");
    AlertAnswer answer = m_application.runModal({ "A new version of " + m_displayName + " is available",
        m_displayName + " " + newest->version + " is out; you have " + m_version + ".", buttons, false, {} });
    if (!newest->link.empty() && answer.response == 1000)
        gtk_show_uri_on_window(nullptr, newest->link.c_str(), GDK_CURRENT_TIME, nullptr);
}

} // namespace vesko::platform::gtk
