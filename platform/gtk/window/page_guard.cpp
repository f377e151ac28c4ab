/*
 * Answers, in the user's place, what a page asks of its surroundings, so that WebKit's own dialogs
 * do not open. The constructor does the work: it connects one handler to each WebKit signal
 * concerned, on the view or, for downloads, on the context. A handler settles the request, mostly
 * as refused, and returns a value that ends the signal there. Most also pass a short text to the
 * report callback, built by the helpers at the top where it depends on the request.
 */
#include "platform/gtk/window/page_guard.h"

#include <libsoup/soup.h>

#include <cstring>

namespace vesko::platform::gtk {

namespace {

    const char* dialogName(WebKitScriptDialogType type)
    {
        switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            return "an alert";
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            return "a confirmation";
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            return "a prompt";
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            return "a question before leaving";
        }
        return "a dialog";
    }

    const char* permissionName(WebKitPermissionRequest* request)
    {
        // The name serves the report only: a kind not listed here is still denied by the caller
        // and reported as "a permission". One request type covers camera, microphone and screen,
        // hence the joint wording.
        if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
            return "its location";
        if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
            return "notifications";
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
            return "the camera, the microphone or the screen";
        if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
            return "the list of cameras and microphones";
        if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
            return "the clipboard";
        if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
            return "the pointer";
        return "a permission";
    }

    // "NAME from HOST" for a download: the last part of its address, and its host (a blob's is
    // its page's). What cannot be read is "?".
    std::string downloadName(WebKitDownload* download)
    {
        WebKitURIRequest* request = webkit_download_get_request(download);
        std::string uri
            = request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
        // A blob's address wraps that of the page that made it. Without its first 5 characters the
        // rest parses as an ordinary address and yields the page's host.
        if (uri.starts_with("blob:"))
            uri.erase(0, 5);
        // The encoded flag leaves percent escapes in the path as they are, so a %0A in a file name
        // does not become a line break in the report. An address that fails to parse gives null,
        // and both parts stay "?".
        g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
        std::string name = "?";
        std::string host = "?";
        if (parsed) {
            const char* path = g_uri_get_path(parsed);
            // The path "/files/a.zip" gives "a.zip", and "a.zip" without a slash is taken whole.
            // "/files/" leaves nothing after its last slash, so the name stays "?".
            const char* slash = path ? std::strrchr(path, '/') : nullptr;
            const char* last = slash ? slash + 1 : path;
            if (last && *last)
                name = last;
            if (const char* found = g_uri_get_host(parsed); found && *found)
                host = found;
        }
        return name + " from " + host;
    }

    // Whether a response asks to be saved rather than shown.
    bool isAttachment(WebKitResponsePolicyDecision* decision)
    {
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
        SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
        const char* disposition
            = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
        // Compares just the 10 letters of "attachment", in either case, so "Attachment;
        // filename=a.zip" matches and "inline" does not. A response without headers, or without
        // this one, counts as not an attachment.
        return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    }

} // namespace

PageGuard::PageGuard(WebKitWebView* view, WebKitWebContext* context, Report report)
    : m_report(std::move(report))
{
    // The handlers capture this, which is why the guard cannot be copied, and they call m_report
    // unchecked, so it must hold a function. Returning TRUE tells WebKit the signal is handled and
    // keeps its default handler, which would show a dialog, from running.
    m_connections.push_back(connectSignal<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
        view, "script-dialog", [this](WebKitWebView*, WebKitScriptDialog* dialog) -> gboolean {
            const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
            if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            // A prompt whose text is not set answers null, as one that was cancelled.
            m_report(PageReport::windowRefused, dialogName(type));
            return TRUE;
        }));
    m_connections.push_back(connectSignal<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
        view, "print", [this](WebKitWebView*, WebKitPrintOperation*) -> gboolean {
            m_report(PageReport::windowRefused, "printing");
            return TRUE;
        }));
    m_connections.push_back(connectSignal<gboolean(WebKitWebView*, WebKitFileChooserRequest*)>(
        view, "run-file-chooser", [this](WebKitWebView*, WebKitFileChooserRequest* request) -> gboolean {
            webkit_file_chooser_request_cancel(request);
            m_report(PageReport::windowRefused, "a file chooser");
            return TRUE;
        }));
    m_connections.push_back(connectSignal<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
        view, "create", [this](WebKitWebView*, WebKitNavigationAction*) -> GtkWidget* {
            // A null widget tells WebKit that no view was made, so the page gets no new window.
            m_report(PageReport::windowRefused, "a new window");
            return nullptr;
        }));
    m_connections.push_back(connectSignal<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
        view, "permission-request", [this](WebKitWebView*, WebKitPermissionRequest* request) -> gboolean {
            webkit_permission_request_deny(request);
            m_report(PageReport::windowRefused, permissionName(request));
            return TRUE;
        }));
    m_connections.push_back(connectSignal<gboolean(WebKitWebView*, WebKitPermissionStateQuery*)>(
        view, "query-permission-state", [](WebKitWebView*, WebKitPermissionStateQuery* query) -> gboolean {
            // The page is only asking how a permission stands, so nothing is reported. The answer
            // matches what the permission-request handler would do.
            webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
            return TRUE;
        }));
    m_connections.push_back(connectSignal<gboolean(WebKitWebView*, WebKitNotification*)>(
        view, "show-notification", [this](WebKitWebView*, WebKitNotification*) -> gboolean {
            m_report(PageReport::windowRefused, "notifications");
            return TRUE;
        }));
    m_connections.push_back(connectSignal<gboolean(WebKitWebView*, WebKitAuthenticationRequest*)>(
        view, "authenticate", [this](WebKitWebView*, WebKitAuthenticationRequest* request) -> gboolean {
            webkit_authentication_request_cancel(request);
            m_report(PageReport::windowRefused, "a password");
            return TRUE;
        }));
    m_connections.push_back(
        connectSignal<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(view,
            "decide-policy",
            [this](
                WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
                // A new window can be asked for here as well as through "create", so both refuse
                // it with the same text.
                if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                    webkit_policy_decision_ignore(decision);
                    m_report(PageReport::windowRefused, "a new window");
                    return TRUE;
                }
                // FALSE leaves the decision to WebKit's default, so ordinary navigations go ahead.
                if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
                    return FALSE;
                // A document that WebKit cannot show, or one that asks to be saved, would become
                // a download (and a load that waits for it); it is not taken, and a page's own
                // document fails its load.
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                // Both conditions must hold for WebKit to go on: a zip archive fails the first,
                // and a PNG sent as an attachment passes it but fails the second.
                if (webkit_response_policy_decision_is_mime_type_supported(response)
                    && !isAttachment(response))
                    return FALSE;
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }));
    // Downloads are announced on the context rather than the view, so this also covers those of
    // another view sharing it.
    m_connections.push_back(connectSignal<void(WebKitWebContext*, WebKitDownload*)>(
        context, "download-started", [this](WebKitWebContext*, WebKitDownload* download) {
            // Cancelled before it has a place to be written to, and given none should it ask:
            // nothing of it reaches the disk.
            g_signal_connect(download, "decide-destination",
                G_CALLBACK(+[](WebKitDownload*, char*, gpointer) -> gboolean { return TRUE; }), nullptr);
            // The destination handler is connected before the cancel, so it is in place should
            // WebKit still ask. Its TRUE, with no destination set, keeps WebKit's default from
            // choosing one.
            webkit_download_cancel(download);
            m_report(PageReport::downloadRefused, downloadName(download));
        }));
}

} // namespace vesko::platform::gtk
