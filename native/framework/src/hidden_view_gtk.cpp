// Hidden views on GTK 4 + WebKitGTK 6.0. They live in a web context of their
// own, in which the application's scheme is not registered, with content
// managers that carry no bridge and no message handler.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "fw/app.hpp"
#include "fw/gobject.hpp"
#include "fw/hidden_view.hpp"
#include "private/native.hpp"
#include "private/webkit_handles.hpp"

namespace fw {
namespace {

// Name of the separate script world the init script runs in, so its globals are kept apart from
// those of the page's own scripts.
constexpr const char* script_world = "fw-hidden-view";

// One open hidden view, owned by hidden_views::open under its label. conns holds the view's signal
// connections, and filter decides its navigations.
struct hidden_view {
    std::string label;
    navigation_filter filter;
    GtkWindow* win = nullptr;  // owned by GTK's toplevel list
    WebKitWebView* view = nullptr;
    std::vector<signal_conn> conns;
};

// Every download started in a hidden view's session is cancelled at once.
void on_download(WebKitNetworkSession*, WebKitDownload* download) { webkit_download_cancel(download); }

// Everything the hidden views hold, from the first view to the end of the
// application's run.
struct hidden_views {
    // Each session name gets one held network session, shared by every hidden view that names it
    // and kept after those views close.
    struct held_session {
        gptr<WebKitNetworkSession> session;
        signal_conn downloads;  // declared last: disconnected first
    };
    // One web context for all hidden views, created with the state on first use. adopt takes the
    // reference that webkit_web_context_new returns.
    gptr<WebKitWebContext> context = gptr<WebKitWebContext>::adopt(webkit_web_context_new());
    std::map<std::string, held_session> sessions;
    // Open views by label. The window's destroy handler erases the entry, which frees the
    // hidden_view and its signal connections.
    std::map<std::string, std::unique_ptr<hidden_view>> open;
};

// Main thread only.
std::unique_ptr<hidden_views>& all() {
    // Null until the first open_hidden_view and null again after end_hidden_views, so every
    // accessor checks it first.
    static std::unique_ptr<hidden_views> state;
    return state;
}

hidden_view* find(const std::string& label) {
    if (!all()) return nullptr;
    auto it = all()->open.find(label);
    return it == all()->open.end() ? nullptr : it->second.get();
}

// Runs from the window's destroy handler. After end_hidden_views has reset the state, it does
// nothing.
void forget(const std::string& label) {
    if (all()) all()->open.erase(label);
}

result<void> make_dir(const std::string& dir) {
    // Mode 0700 limits the folders to the user, and a folder that already exists counts as
    // success. errno is read straight after the failing call.
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
        return make_error(errc::io, "cannot make the folder " + dir + ": " + g_strerror(errno));
    return {};
}

// Creates each session once and then reuses it. For example, the name "main" puts data under
// data_dir()/views/main and cache under cache_dir()/views/main, with cookies in cookies.sqlite in
// the data folder. If a folder cannot be made, the empty map entry stays and the next call tries
// again.
result<WebKitNetworkSession*> session_for(app& a, hidden_views& views, const std::string& name) {
    auto& held = views.sessions[name];
    auto& s = held.session;
    if (!s) {
        auto data = a.data_dir() + "/views/" + name;
        auto cache = a.cache_dir() + "/views/" + name;
        for (const auto& dir : {data, cache})
            if (auto made = make_dir(dir); !made) return made.err();
        s = gptr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
        auto cookies = data + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(s.get()),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        // Connected only when the session is created, so a session shared by several views still
        // has a single download handler.
        held.downloads = connect(s.get(), "download-started", &on_download);
    }
    return s.get();
}

// A navigation is allowed only when there is no filter or the filter returns true, and a filter
// that throws blocks it. Returning FALSE leaves the decision to WebKit's default handling;
// ignoring it and returning TRUE stops it.
gboolean on_policy(WebKitPolicyDecision* d, WebKitPolicyDecisionType type, hidden_view* hv) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            bool allow = false;
            try {
                allow = !hv->filter || hv->filter(navigation{uri ? uri : "", webkit_navigation_action_is_redirect(action) != FALSE});
            } catch (...) {
                allow = false;
            }
            if (allow) return FALSE;
            webkit_policy_decision_ignore(d);
            return TRUE;
        }
        // Requests for new windows are always refused.
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(d);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // What the view cannot show would become a download.
            if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(d))) {
                webkit_policy_decision_ignore(d);
                return TRUE;
            }
            return FALSE;
    }
    // Any other decision type is left to WebKit's default handling.
    return FALSE;
}

// A confirm is answered no and leaving the page is answered yes, so navigation is not held up.
// Other dialogs, alert among them, are closed unanswered because the handler returns TRUE.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog) {
    // Nobody can see the view: an unanswered alert() would stall the page.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
        default:
            break;
    }
    return TRUE;
}

// This handler and the three after it return TRUE to mark the request handled after denying or
// cancelling it, so WebKit shows no prompt of its own.
gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request) {
    webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

// Returning no widget means no new view opens for a request to create one.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*) { return nullptr; }

// Returning TRUE marks the notification handled, so nothing is shown.
gboolean on_notification(WebKitWebView*, WebKitNotification*) { return TRUE; }

// Settings for one hidden view. Developer tools are off, scripts cannot open windows on their own,
// and the two features that slow or suspend an unseen page are switched off by identifier when
// this WebKit lists them.
gptr<WebKitSettings> hidden_settings() {
    auto held = gptr<WebKitSettings>::adopt(webkit_settings_new());
    auto* settings = held.get();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A view nobody sees still has to poll at its own pace.
    feature_list_ptr list(webkit_settings_get_all_features());
    auto* features = list.get();
    for (gsize i = 0, n = webkit_feature_list_get_length(features); i < n; ++i) {
        WebKitFeature* f = webkit_feature_list_get(features, i);
        std::string_view id = webkit_feature_get_identifier(f);
        if (id == "HiddenPageDOMTimerThrottling" || id == "PageVisibilityBasedProcessSuppression")
            webkit_settings_set_feature_enabled(settings, f, FALSE);
    }
    return held;
}

}  // namespace

// Fails if the label is empty or already open. On a later failure the hidden_view is freed with
// its connections, while the shared state and any session already made stay. The window lasts
// until close_hidden_view, end_hidden_views or GTK destroys it.
result<void> open_hidden_view(app& a, hidden_view_options o) {
    if (o.label.empty()) return make_error(errc::invalid_argument, "a hidden view needs a label");
    if (!all()) all() = std::make_unique<hidden_views>();
    hidden_views& views = *all();
    if (views.open.count(o.label)) return make_error(errc::already_exists, "a window labelled " + o.label + " is already open");

    auto hv = std::make_unique<hidden_view>();
    hv->label = o.label;
    hv->filter = std::move(o.filter);

    auto ucm = gptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The init script runs in the top frame only, at document start, before the page's scripts,
    // and inside script_world.
    if (!o.init_script.empty()) {
        user_script_ptr s(webkit_user_script_new_for_world(o.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, script_world,
                                                           nullptr, nullptr));
        webkit_user_content_manager_add_script(ucm.get(), s.get());
    }
    auto settings = hidden_settings();
    auto session = session_for(a, views, o.session);
    if (!session) return session.err();
    // web-context, network-session and user-content-manager are construct-only properties of a
    // WebKitWebView, so they are set at creation.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", views.context.get(), "network-session",
                                              session.value(), "user-content-manager", ucm.get(), "settings",
                                              settings.get(), nullptr));
    if (!view) return make_error(errc::failed, "the web view could not be created");
    hv->view = view;

    hv->conns.push_back(connect(view, "decide-policy",
                                [self = hv.get()](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
                                    return on_policy(d, type, self);
                                }));
    hv->conns.push_back(connect(view, "script-dialog", &on_script_dialog));
    hv->conns.push_back(connect(view, "permission-request", &on_permission));
    hv->conns.push_back(connect(view, "authenticate", &on_authenticate));
    hv->conns.push_back(connect(view, "run-file-chooser", &on_file_chooser));
    hv->conns.push_back(connect(view, "create", &on_create));
    hv->conns.push_back(connect(view, "show-notification", &on_notification));

    // Not an application window: it neither keeps the application running
    // nor shows up among the application's windows.
    hv->win = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(hv->win, o.title.c_str());
    gtk_window_set_default_size(hv->win, o.width, o.height);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_window_set_child(hv->win, GTK_WIDGET(view));
    // A view that was never allocated reports a 0 × 0 viewport to its page.
    gtk_widget_realize(GTK_WIDGET(hv->win));
    // For example, width 800 and height 600 give an 800 × 600 allocation at the origin. The -1
    // baseline means none.
    GtkAllocation alloc{0, 0, o.width, o.height};
    gtk_widget_size_allocate(GTK_WIDGET(hv->win), &alloc, -1);

    // Goes with the window, which GTK's toplevel list holds.
    connect(hv->win, "destroy", [label = o.label](GtkWidget*) { forget(label); }).release();

    webkit_web_view_load_uri(view, o.url.c_str());
    // Only from here on can the view be found by its label.
    views.open.emplace(o.label, std::move(hv));
    return {};
}

// Returns whether a view with that label was open. Closing may destroy the window, which runs
// forget and frees hv, so only win and label are used afterwards.
bool close_hidden_view(const std::string& label) {
    auto* hv = find(label);
    if (!hv) return false;
    GtkWindow* win = hv->win;
    gtk_window_close(win);
    // An unrealised window ignores a close request.
    if (find(label)) gtk_window_destroy(win);
    return true;
}

bool hidden_view_open(const std::string& label) { return find(label) != nullptr; }

WebKitWebView* native::hidden_web_view(const std::string& label) {
    auto* hv = find(label);
    return hv ? hv->view : nullptr;
}

// The window pointers are copied first because each destroy runs forget, which erases from open
// while that map would still be iterated. The reset then frees the web context and the sessions.
void end_hidden_views() {
    if (!all()) return;
    std::vector<GtkWindow*> windows;
    for (const auto& [label, hv] : all()->open) windows.push_back(hv->win);
    for (auto* win : windows) gtk_window_destroy(win);
    all().reset();
}

}  // namespace fw
