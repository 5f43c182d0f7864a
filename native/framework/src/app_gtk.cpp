// GTK 4 + WebKitGTK 6.0 implementation of the application, its windows, the
// asset scheme and the command bridge.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "fw/app.hpp"
#include "fw/assets.hpp"
#include "fw/gobject.hpp"
#include "private/embedded_scripts.hpp"

namespace fw {

constexpr const char* app_scheme = "merovale";
constexpr const char* app_host = "app";
constexpr const char* bridge_handler = "merovale";

std::string app_origin() { return std::string(app_scheme) + "://" + app_host; }

bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Replies: a page promise settled once, from any thread, delivered on main.

struct reply::state {
    WebKitScriptMessageReply* reply = nullptr;  // owned reference
    std::string name;
    std::mutex m;
    bool done = false;

    ~state() {
        if (!done && reply) {
            // Nobody answered: the call is refused as not found. The reference
            // must be released on the main thread.
            auto* r = reply;
            auto msg = not_found_message(name);
            post_to_main([r, msg] { deliver_error(r, msg); webkit_script_message_reply_unref(r); });
        } else if (reply) {
            auto* r = reply;
            post_to_main([r] { webkit_script_message_reply_unref(r); });
        }
    }

    bool claim() {
        std::lock_guard l(m);
        if (done) return false;
        done = true;
        return true;
    }

    static JSCContext* js() {
        static JSCContext* ctx = jsc_context_new();
        return ctx;
    }

    static void deliver_json(WebKitScriptMessageReply* r, const std::string& text) {
        gptr<JSCValue> v = gptr<JSCValue>::adopt(jsc_value_new_from_json(js(), text.c_str()));
        webkit_script_message_reply_return_value(r, v.get());
    }
    static void deliver_error(WebKitScriptMessageReply* r, const std::string& message) {
        deliver_json(r, json{{"ok", false}, {"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace));
    }
};

void reply::resolve(json value) const {
    if (!s_->claim()) return;
    auto text = json{{"ok", true}, {"value", std::move(value)}}.dump(-1, ' ', false, json::error_handler_t::replace);
    auto keep = s_;
    post_to_main([keep, text = std::move(text)] { state::deliver_json(keep->reply, text); });
}

void reply::resolve_bytes(std::vector<std::uint8_t> bytes) const {
    if (!s_->claim()) return;
    auto keep = s_;
    post_to_main([keep, bytes = std::move(bytes)] {
        gptr<JSCValue> arr = gptr<JSCValue>::adopt(
            jsc_value_new_typed_array(state::js(), JSC_TYPED_ARRAY_UINT8, bytes.size()));
        gsize len = 0;
        if (auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(arr.get(), &len)); data && len)
            std::copy(bytes.begin(), bytes.end(), data);
        webkit_script_message_reply_return_value(keep->reply, arr.get());
    });
}

void reply::reject(std::string message) const {
    if (!s_->claim()) return;
    auto keep = s_;
    post_to_main([keep, message = std::move(message)] { state::deliver_error(keep->reply, message); });
}

bool reply::settled() const {
    std::lock_guard l(s_->m);
    return s_->done;
}

// ---------------------------------------------------------------------------

struct builder::parts {
    std::vector<std::unique_ptr<plugin>> plugins;
    std::vector<menu_listener> menu_listeners;
    command_table commands;
    setup_hook setup;
};

builder::builder() : p_(std::make_unique<parts>()) {}
builder::~builder() = default;
builder::builder(builder&&) noexcept = default;

builder& builder::add_plugin(std::unique_ptr<plugin> p) { p_->plugins.push_back(std::move(p)); return *this; }
builder& builder::on_menu_event(menu_listener l) { p_->menu_listeners.push_back(std::move(l)); return *this; }
builder& builder::commands(command_table t) { p_->commands = std::move(t); return *this; }
builder& builder::setup(setup_hook h) { p_->setup = std::move(h); return *this; }

namespace {

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

class app_impl;

class window_impl final : public window {
public:
    window_impl(app_impl& owner, window_config cfg) : owner_(owner), cfg_(std::move(cfg)) {}
    ~window_impl() override = default;

    const std::string& label() const override { return cfg_.label; }
    GtkWindow* gtk_window() const override { return win_; }
    WebKitWebView* web_view() const override { return view_; }
    void eval(const std::string& script) override {
        if (view_) webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    result<void> create();
    const window_config& config() const { return cfg_; }

private:
    static void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* r, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);

    app_impl& owner_;
    window_config cfg_;
    GtkWindow* win_ = nullptr;  // owned by GTK's window list
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<signal_conn> message_conn_, policy_conn_;
};

class app_impl final : public app {
public:
    app_impl(std::unique_ptr<builder::parts> parts, app_context ctx) : parts_(std::move(parts)), ctx_(std::move(ctx)) {}

    const app_context& context() const override { return ctx_; }
    GtkApplication* gtk_app() const override { return gapp_.get(); }
    window* find_window(const std::string& label) const override {
        for (auto& w : windows_)
            if (w->label() == label) return w.get();
        return nullptr;
    }
    std::vector<window*> windows() const override {
        std::vector<window*> out;
        for (auto& w : windows_) out.push_back(w.get());
        return out;
    }
    result<void> emit(const std::string& event, const json& payload) override;
    std::string cache_dir() const override { return dir_under(g_get_user_cache_dir()); }
    std::string data_dir() const override { return dir_under(g_get_user_data_dir()); }
    int run() override;
    void set_event_sink(event_sink sink) override { event_sink_ = std::move(sink); }
    void menu_event(const std::string& id) override {
        for (auto& l : parts_->menu_listeners) l(*this, id);
    }

    result<void> init();
    void dispatch(call c, reply r);
    WebKitWebContext* web_context() const { return web_context_.get(); }
    WebKitNetworkSession* session() const { return session_.get(); }
    const std::string& page_scripts() const { return page_scripts_; }
    bool automation() const { return automation_; }
    void set_automation(bool on) { automation_ = on; }
    const std::map<std::string, std::string>& script_labels() const { return script_labels_; }

private:
    std::string dir_under(const char* base) const {
        gchar_ptr dir(g_build_filename(base, ctx_.package.name.c_str(), nullptr));
        g_mkdir_with_parents(dir.get(), 0700);
        return dir.get();
    }
    static void on_activate(GApplication*, gpointer self);
    static void on_scheme(WebKitURISchemeRequest* request, gpointer self);
    void activate();
    void serve(WebKitURISchemeRequest* request);

    std::unique_ptr<builder::parts> parts_;
    app_context ctx_;
    registry ops_;
    gptr<GtkApplication> gapp_;
    gptr<WebKitWebContext> web_context_;
    gptr<WebKitNetworkSession> session_;
    std::vector<std::unique_ptr<window_impl>> windows_;
    std::string page_scripts_;
    std::map<std::string, std::string> script_labels_;
    event_sink event_sink_;
    bool activated_ = false;
    bool automation_ = false;

    void enable_automation();
};

// Test builds only: WebKitWebDriver starts the program with "--automation" and
// drives the main window's own view, so tests see the real page.
void app_impl::enable_automation() {
#ifdef MEROVALE_TEST_BUILD
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         auto* a = static_cast<app_impl*>(self);
                         auto* info = webkit_application_info_new();
                         webkit_application_info_set_name(info, a->ctx_.package.name.c_str());
                         webkit_application_info_set_version(info, 1, 7, 3);
                         webkit_automation_session_set_application_info(session, info);
                         webkit_application_info_unref(info);
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                              auto* a = static_cast<app_impl*>(self);
                                              return a->windows_.empty() ? nullptr : a->windows_.front()->web_view();
                                          }),
                                          self);
                     }),
                     this);
#endif
}

result<void> app_impl::init() {
    for (auto& p : parts_->plugins) {
        if (auto r = p->install(*this, ops_); !r) return r;
        auto script = p->page_script();
        if (!script.empty()) page_scripts_ += script + "\n";
    }
    return {};
}

void app_impl::dispatch(call c, reply r) {
    auto where = route_call(ops_, ctx_.acl, c);
    switch (where.where) {
        case route::refused:
            r.reject(where.message);
            return;
        case route::service:
            (*ops_.find(c.name))(std::move(c), std::move(r));
            return;
        case route::command_table: {
            if (!parts_->commands) { r.reject(not_found_message(c.name)); return; }
            auto name = c.name;
            if (!parts_->commands(*this, std::move(c), r) && !r.settled()) r.reject(not_found_message(name));
            return;
        }
    }
}

result<void> app_impl::emit(const std::string& event, const json& payload) {
    if (!valid_event_name(event)) return make_error("event", "invalid event name: " + event);
    if (!event_sink_) return {};
    return event_sink_(event, payload);
}

gboolean window_impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer) {
    // The main window stays on the application's own pages: any other top-level
    // navigation is refused (links to the web go to the link opener).
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    auto* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    std::string prefix = app_origin() + "/";
    if (uri && std::string_view(uri).substr(0, prefix.size()) == prefix) return FALSE;
    if (uri && std::string_view(uri) == "about:blank") return FALSE;
    webkit_policy_decision_ignore(d);
    return TRUE;
}

void window_impl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* r, gpointer self_ptr) {
    auto* self = static_cast<window_impl*>(self_ptr);
    auto st = std::make_shared<reply::state>();
    st->reply = webkit_script_message_reply_ref(r);
    reply rep(st);

    call c;
    const char* uri = webkit_web_view_get_uri(self->view_);
    std::string page = uri ? uri : "";
    std::string origin = app_origin();
    c.from = caller{self->label(), page.rfind(origin + "/", 0) == 0 ? origin : std::string()};
    if (!jsc_value_is_object(value)) { st->name = "?"; rep.reject("Bad bridge message"); return; }

    gptr<JSCValue> cmd = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "cmd"));
    if (!jsc_value_is_string(cmd.get())) { rep.reject("Bad bridge message"); return; }
    gchar_ptr name(jsc_value_to_string(cmd.get()));
    c.name = name.get();
    st->name = c.name;

    gptr<JSCValue> args = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "args"));
    if (jsc_value_is_string(args.get())) {
        gchar_ptr text(jsc_value_to_string(args.get()));
        c.args = json::parse(text.get(), nullptr, false);
        if (c.args.is_discarded()) { rep.reject("Bad arguments for command " + c.name); return; }
    }
    gptr<JSCValue> headers = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "headers"));
    if (jsc_value_is_object(headers.get())) {
        gchar** keys = jsc_value_object_enumerate_properties(headers.get());
        for (gchar** k = keys; k && *k; ++k) {
            gptr<JSCValue> hv = gptr<JSCValue>::adopt(jsc_value_object_get_property(headers.get(), *k));
            gchar_ptr hs(jsc_value_to_string(hv.get()));
            c.headers[*k] = hs.get();
        }
        g_strfreev(keys);
    }
    gptr<JSCValue> body = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "body"));
    if (jsc_value_is_typed_array(body.get())) {
        gsize len = 0;
        auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(body.get(), &len));
        if (data && len) c.body.assign(data, data + len);
    }
    self->owner_.dispatch(std::move(c), std::move(rep));
}

result<void> window_impl::create() {
    auto* ucm = webkit_user_content_manager_new();
    std::string bridge = std::string(scripts::bridge_js);
    auto pos = bridge.find("__WINDOW_LABEL__");
    if (pos != std::string::npos) bridge.replace(pos, 16, json(cfg_.label).dump());
    std::string origin_pattern = app_origin() + "/*";
    const char* allow[] = {origin_pattern.c_str(), nullptr};
    auto add_script = [&](const std::string& src) {
        auto* s = webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(ucm, s);
        webkit_user_script_unref(s);
    };
    add_script(bridge);
    if (!owner_.page_scripts().empty()) add_script(owner_.page_scripts());
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, bridge_handler, nullptr);

    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", owner_.web_context(), "network-session",
                                         owner_.session(), "user-content-manager", ucm, "settings", settings,
                                         "is-controlled-by-automation", owner_.automation() ? TRUE : FALSE, nullptr));
    g_object_unref(ucm);
    g_object_unref(settings);
    message_conn_ = std::make_unique<signal_conn>(
        ucm, g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + bridge_handler).c_str(),
                              G_CALLBACK(on_message), this));
    policy_conn_ = std::make_unique<signal_conn>(
        view_, g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this));

    auto* w = gtk_application_window_new(owner_.gtk_app());
    win_ = GTK_WINDOW(w);
    gtk_window_set_title(win_, cfg_.title.c_str());
    gtk_window_set_default_size(win_, cfg_.width, cfg_.height);
    gtk_window_set_resizable(win_, cfg_.resizable);
    gtk_window_set_decorated(win_, cfg_.decorations);
    gtk_widget_set_size_request(GTK_WIDGET(view_), cfg_.min_width, cfg_.min_height);
    if (!owner_.context().package.identifier.empty())
        gtk_window_set_icon_name(win_, owner_.context().package.identifier.c_str());

    if (cfg_.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
        gtk_widget_add_css_class(w, "fw-transparent");
    }

    // The title bar lies over the page: the page's top strip is the drag region
    // and the window buttons float at its right.
    auto* overlay = gtk_overlay_new();
    gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view_));
    if (cfg_.overlay_title_bar) {
        auto* empty = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_visible(empty, FALSE);
        gtk_window_set_titlebar(win_, empty);
        auto* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_name(strip, "fw-title-strip");
        gtk_widget_set_halign(strip, GTK_ALIGN_END);
        gtk_widget_set_valign(strip, GTK_ALIGN_START);
        gtk_widget_add_css_class(strip, "fw-title-strip");
        gtk_box_append(GTK_BOX(strip), gtk_window_controls_new(GTK_PACK_END));
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), strip);
    }
    gtk_window_set_child(win_, overlay);

    std::string url = app_origin() + "/" + (cfg_.url.empty() ? "index.html" : cfg_.url);
    webkit_web_view_load_uri(view_, url.c_str());
    gtk_window_present(win_);
    return {};
}

void app_impl::on_scheme(WebKitURISchemeRequest* request, gpointer self) { static_cast<app_impl*>(self)->serve(request); }

void app_impl::serve(WebKitURISchemeRequest* request) {
    // Only the application's own windows get its pages; other views (such as the
    // hidden views that read dealer pages) are answered with an error.
    WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request);
    bool ours = false;
    for (auto& w : windows_)
        if (w->web_view() == asking) ours = true;
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    std::string path = uri ? g_uri_get_path(uri) : "";
    if (uri) g_uri_unref(uri);
    if (!ours || host != app_host) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not available");
        webkit_uri_scheme_request_finish_error(request, e);
        g_error_free(e);
        return;
    }
    auto asset = serve_asset(ctx_.assets, path);
    if (!asset) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.err().message.c_str());
        webkit_uri_scheme_request_finish_error(request, e);
        g_error_free(e);
        return;
    }
    const gsize size = asset->bytes.size();
    gptr<GInputStream> stream = gptr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(g_memdup2(asset->bytes.data(), size), static_cast<gssize>(size), g_free));
    auto* response = webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
    if (asset->is_html) {
        auto policy = policy_with_hash(ctx_.csp, ctx_.assets.script_hash);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void app_impl::on_activate(GApplication*, gpointer self) { static_cast<app_impl*>(self)->activate(); }

void app_impl::activate() {
    if (activated_) {
        // A second start of the application lands here: show the running window.
        if (!windows_.empty()) gtk_window_present(windows_.front()->gtk_window());
        return;
    }
    activated_ = true;
    for (auto& cfg : ctx_.windows) {
        if (!cfg.create) continue;
        auto w = std::make_unique<window_impl>(*this, cfg);
        if (auto r = w->create(); !r) fatal("Failed to setup app: " + r.err().message);
        windows_.push_back(std::move(w));
    }
    if (parts_->setup) {
        if (auto r = parts_->setup(*this); !r)
            fatal("Failed to setup app: error encountered during setup hook: " + r.err().message);
    }
}

int app_impl::run() {
    gapp_ = gptr<GtkApplication>::adopt(gtk_application_new(ctx_.package.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_set_prgname(ctx_.package.name.c_str());
    g_set_application_name(ctx_.package.product_name.c_str());

    web_context_ = gptr<WebKitWebContext>::adopt(webkit_web_context_new());
    auto* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), app_scheme, &app_impl::on_scheme, this, nullptr);

    auto data = data_dir() + "/webview";
    auto cache = cache_dir() + "/webview";
    session_ = gptr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));

    if (automation_) enable_automation();

    // Menu items activate "app.menu-item" with their id; listeners get the id.
    auto* action = g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
        static_cast<app_impl*>(self)->menu_event(g_variant_get_string(id, nullptr));
    }), this);
    g_action_map_add_action(G_ACTION_MAP(gapp_.get()), G_ACTION(action));
    g_object_unref(action);

    g_signal_connect(gapp_.get(), "activate", G_CALLBACK(&app_impl::on_activate), this);
    int status = g_application_run(G_APPLICATION(gapp_.get()), 0, nullptr);
    windows_.clear();
    return status;
}

}  // namespace

result<std::unique_ptr<app>> builder::build(app_context ctx) && {
    auto a = std::make_unique<app_impl>(std::move(p_), std::move(ctx));
    if (auto r = a->init(); !r) return r.err();
    return std::unique_ptr<app>(std::move(a));
}

void set_automation(app& a, bool on) { static_cast<app_impl&>(a).set_automation(on); }

}  // namespace fw
