// GTK 4 + WebKitGTK 6.0 implementation of the application, its windows, the
// asset scheme and the command bridge.
#include <glib-unix.h>
#include <csignal>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "fw/app.hpp"
#include "fw/args.hpp"
#include "fw/assets.hpp"
#include "fw/gobject.hpp"
#include "fw/languages.hpp"
#include "fw/services.hpp"
#include "private/embedded_scripts.hpp"
#include "private/desktop.hpp"
#include "private/menu_actions.hpp"
#include "private/reply_state.hpp"
#include "private/webkit_handles.hpp"
#include "private/worker.hpp"

namespace fw {

constexpr const char* app_host = "app";

bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

// ---------------------------------------------------------------------------

struct builder::parts {
    std::vector<std::unique_ptr<plugin>> plugins;
    std::vector<menu_listener> menu_listeners;
    std::vector<command_entry> commands;
    setup_hook setup;
    bool default_menu = true;
    std::vector<std::string> assembly;
};

builder::builder() : p_(std::make_unique<parts>()) {}
builder::~builder() = default;
builder::builder(builder&&) noexcept = default;

builder& builder::add_plugin(std::unique_ptr<plugin> p) {
    p_->assembly.push_back("plugin:" + p->name());
    p_->plugins.push_back(std::move(p));
    return *this;
}
builder& builder::on_menu_event(menu_listener l) {
    p_->assembly.push_back("menu-listener");
    p_->menu_listeners.push_back(std::move(l));
    return *this;
}
builder& builder::commands(std::span<const command_entry> table) {
    p_->assembly.push_back("commands");
    p_->commands.insert(p_->commands.end(), table.begin(), table.end());
    return *this;
}
builder& builder::setup(setup_hook h) {
    p_->assembly.push_back("setup");
    p_->setup = std::move(h);
    return *this;
}
std::vector<std::string> builder::assembly() const { return p_->assembly; }
builder& builder::default_menu(bool on) { p_->default_menu = on; return *this; }

namespace {

// The page scripts are written as `((names) => { ... })(__FW_NAMES__)`: each
// gets the bridge's global, the message handler and the window's label.
std::string with_names(std::string script, const std::string& names_json) {
    static constexpr std::string_view mark = "__FW_NAMES__";
    for (auto at = script.find(mark); at != std::string::npos; at = script.find(mark, at + names_json.size()))
        script.replace(at, mark.size(), names_json);
    return script;
}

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
    void callback(long long id, const json& payload) override {
        eval("(b=>b&&b.__callback(" + std::to_string(id) + "," +
             payload.dump(-1, ' ', false, json::error_handler_t::replace) + "))(window[" + bridge_name() + "])");
    }
    bool add_title_widget(GtkWidget* widget) override {
        if (!strip_) return false;
        gtk_box_prepend(GTK_BOX(strip_), widget);
        return true;
    }

    result<void> create();
    void apply_icon(GtkWidget* widget) const;
    const window_config& config() const { return cfg_; }

private:
    static void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* r, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
    std::string origin() const;
    std::string bridge_name() const;  // the bridge global's name as a JS string literal
    std::string start_url() const { return origin() + "/" + (cfg_.url.empty() ? "index.html" : cfg_.url); }

    app_impl& owner_;
    window_config cfg_;
    GtkWindow* win_ = nullptr;  // owned by GTK's window list
    WebKitWebView* view_ = nullptr;
    GtkWidget* strip_ = nullptr;  // the title strip over the page, when there is one
    std::unique_ptr<signal_conn> message_conn_, policy_conn_, load_conn_, destroy_conn_, realize_conn_, gone_conn_;
    bool recovering_ = false;  // reloading after a lost web process
    gint64 back_at_ = 0;       // monotonic µs when that reload finished
};

// A page whose web process died twice in a row: said plainly, with a way back.
constexpr const char* process_lost_page = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>The page stopped</title>
<style>body{font:15px system-ui,sans-serif;margin:2.5em;color:#222;background:#f4f4f4}</style></head>
<body><h1>The page stopped</h1>
<p>The page's process ended twice in a row, so it was not started again.
Everything you entered is stored on this computer and is still there.</p>
<p><a href="%s">Try again</a>, or quit and restart the application.</p></body></html>)html";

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
    void settle_storage();
    static constexpr guint storage_settle_ms = 1500;
    void set_event_sink(event_sink sink) override { event_sink_ = std::move(sink); }
    void menu_event(const std::string& id) override {
        for (auto& l : parts_->menu_listeners) l(*this, id);
    }
    void on_window_event(window_listener l) override { window_listeners_.push_back(std::move(l)); }
    void on_quit(std::function<void()> l) override { quit_listeners_.push_back(std::move(l)); }
    void notify(window& w, window_event e) {
        for (auto& l : window_listeners_) l(w, e);
    }
    path_scope& writable_paths() override { return writable_; }
    void run_in_background(std::function<void()> job) override { background_.post(std::move(job)); }
    result<void> set_app_menu(GMenuModel* menu) override;
    void set_about(about_info info) override { about_ = std::move(info); }
    GMenuModel* app_menu() const { return menu_.get(); }

    result<void> init();
    void dispatch(call c, reply r);
    void dispatch_checked(call c, reply r);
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
    std::vector<window_listener> window_listeners_;
    std::vector<std::function<void()>> quit_listeners_;
    path_scope writable_;
    gptr<GMenuModel> menu_;
    about_info about_;
    standard_action_hooks hooks_;
    bool activated_ = false;
    bool automation_ = false;

    // Connections of the application's own handlers; they end with it.
    std::vector<std::unique_ptr<signal_conn>> conns_;
    void own(gpointer instance, const char* signal, GCallback handler) {
        conns_.push_back(std::make_unique<signal_conn>(instance, g_signal_connect(instance, signal, handler, this)));
    }

    void enable_automation();
    void startup();
    WebKitWebView* focused_view() const;
    void add_menu_button(window_impl& w);
    std::vector<GtkWidget*> menu_buttons_;

    // Declared last, so it ends first: the jobs still queued run to their end
    // while everything they may use is still there.
    worker background_;
};

// Test builds only: WebKitWebDriver starts the program with "--automation" and
// drives the main window's own view, so tests see the real page.
void app_impl::enable_automation() {
#ifdef FW_TEST_SEAMS
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    own(web_context_.get(), "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            auto* a = static_cast<app_impl*>(self);
            application_info_ptr info(webkit_application_info_new());
            webkit_application_info_set_name(info.get(), a->ctx_.package.name.c_str());
            const auto v = version_numbers(a->ctx_.package.version);
            webkit_application_info_set_version(info.get(), v[0], v[1], v[2]);
            webkit_automation_session_set_application_info(session, info.get());
            a->own(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                auto* a = static_cast<app_impl*>(self);
                return a->windows_.empty() ? nullptr : a->windows_.front()->web_view();
            }));
        }));
#endif
}

result<void> app_impl::init() {
    // The framework's own services come first; the application's follow in
    // the order it gave them.
    std::vector<std::unique_ptr<plugin>> all;
    all.push_back(services::events());
    all.push_back(services::window_control());
    all.push_back(services::credentials());
    for (auto& p : parts_->plugins) all.push_back(std::move(p));
    parts_->plugins = std::move(all);
    for (auto& p : parts_->plugins) {
        if (auto r = p->install(*this, ops_); !r) return r;
        auto script = p->page_script();
        if (!script.empty()) page_scripts_ += script + "\n";
    }
    for (const auto& c : parts_->commands) {
        auto run = c.run;
        if (auto r = ops_.add(c.name, [this, run](call call, reply rep) { run(*this, std::move(call), std::move(rep)); },
                              op_kind::app_command);
            !r)
            return r;
    }
    return {};
}

void app_impl::dispatch(call c, reply r) {
    // Nothing a handler throws may unwind into GLib: it becomes the call's
    // refusal, and the application goes on answering.
    const std::string name = c.name;
    try {
        dispatch_checked(std::move(c), r);
    } catch (const std::exception& e) {
        r.reject("Command " + name + " failed: " + e.what());
    } catch (...) {
        r.reject("Command " + name + " failed");
    }
}

void app_impl::dispatch_checked(call c, reply r) {
    auto where = route_call(ops_, ctx_.acl, c);
    if (!where.allowed) return r.reject(where.message);
    (*ops_.find(c.name))(std::move(c), std::move(r));
}

result<void> app_impl::emit(const std::string& event, const json& payload) {
    if (!valid_event_name(event)) return make_error(errc::invalid_argument, "invalid event name: " + event);
    if (!event_sink_) return {};
    return event_sink_(event, payload);
}

std::string window_impl::origin() const { return app_origin(owner_.context().names); }
std::string window_impl::bridge_name() const { return json(owner_.context().names.bridge_global).dump(); }

gboolean window_impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                       gpointer self_ptr) {
    // The main window stays on the application's own pages: any other top-level
    // navigation is refused (links to the web go to the link opener).
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    auto* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    std::string prefix = static_cast<window_impl*>(self_ptr)->origin() + "/";
    if (uri && std::string_view(uri).substr(0, prefix.size()) == prefix) return FALSE;
    if (uri && std::string_view(uri) == "about:blank") return FALSE;
    webkit_policy_decision_ignore(d);
    return TRUE;
}

// The whole text of a JS string: a NUL inside it is kept, so names compare
// byte for byte rather than up to the first NUL.
std::string js_text(JSCValue* v) {
    gbytes_ptr bytes(jsc_value_to_string_as_bytes(v));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data ? data : "", size);
}

void window_impl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* r, gpointer self_ptr) {
    auto* self = static_cast<window_impl*>(self_ptr);
    auto st = std::make_shared<reply::state>(r, value);
    st->name = "?";
    reply rep(st);

    call c;
    // Who calls is decided here, from the view that received the message: its
    // window's label and the origin of the page it shows now.
    const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
    std::string page = uri ? uri : "";
    std::string origin = self->origin();
    c.from = caller{self->label(), page.rfind(origin + "/", 0) == 0 ? origin : std::string()};
    if (!jsc_value_is_object(value)) { rep.reject("Bad bridge message"); return; }

    gptr<JSCValue> cmd = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "cmd"));
    if (!jsc_value_is_string(cmd.get())) { rep.reject("Bad bridge message"); return; }
    c.name = js_text(cmd.get());
    st->name = c.name;

    gptr<JSCValue> args = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "args"));
    if (jsc_value_is_string(args.get())) {
        std::string text = js_text(args.get());
        // Deep nesting would exhaust the main thread's stack wherever the
        // value is copied or written out again.
        if (json_too_deep(text)) {
            rep.reject("Bad arguments for command " + c.name + ": nested deeper than " +
                       std::to_string(max_json_depth) + " levels");
            return;
        }
        c.args = json::parse(text, nullptr, false);
        if (c.args.is_discarded()) { rep.reject("Bad arguments for command " + c.name); return; }
    }
    gptr<JSCValue> headers = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "headers"));
    if (jsc_value_is_object(headers.get())) {
        gstrv_ptr keys(jsc_value_object_enumerate_properties(headers.get()));
        for (gchar** k = keys.get(); k && *k; ++k) {
            gptr<JSCValue> hv = gptr<JSCValue>::adopt(jsc_value_object_get_property(headers.get(), *k));
            c.headers[*k] = js_text(hv.get());
        }
    }
    // A raw body travels as base64 text: the message channel carries no typed
    // arrays, and a list of numbers would be many times larger.
    gptr<JSCValue> body = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "body64"));
    if (jsc_value_is_string(body.get())) {
        gchar_ptr text(jsc_value_to_string(body.get()));
        gsize len = 0;
        if (text && *text.get()) {
            auto* data = g_base64_decode_inplace(text.get(), &len);
            c.body.assign(data, data + len);
        }
    }
    self->owner_.dispatch(std::move(c), std::move(rep));
}

// The view keeps showing its last frame when its web process dies (killed,
// out of memory). The page's storage is on disk, so a reload brings it back;
// if it dies again at once (before the reloaded page is up, or soon after),
// a plain page says so instead of looping.
void window_impl::on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self_ptr) {
    auto* self = static_cast<window_impl*>(self_ptr);
    constexpr gint64 again_within_us = 15 * G_USEC_PER_SEC;
    gint64 now = g_get_monotonic_time();
    bool again = self->recovering_ || (self->back_at_ != 0 && now - self->back_at_ < again_within_us);
    self->owner_.notify(*self, window_event::page_loaded);
    self->back_at_ = 0;
    self->recovering_ = !again;
    if (again) {
        gchar_ptr html(g_strdup_printf(process_lost_page, self->start_url().c_str()));
        webkit_web_view_load_html(view, html.get(), "about:blank");
        return;
    }
    webkit_web_view_load_uri(view, self->start_url().c_str());
}

void window_impl::on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self_ptr) {
    auto* w = static_cast<window_impl*>(self_ptr);
    // A new page forgets what the old one registered (listeners, callbacks).
    if (e == WEBKIT_LOAD_COMMITTED) w->owner_.notify(*w, window_event::page_loaded);
    if (e == WEBKIT_LOAD_FINISHED && w->recovering_) {
        w->recovering_ = false;
        w->back_at_ = g_get_monotonic_time();
    }
}

result<void> window_impl::create() {
    auto content = gptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto* ucm = content.get();
    const auto& names = owner_.context().names;
    const std::string given = json{{"bridge", names.bridge_global}, {"handler", names.message_handler},
                                   {"label", cfg_.label}}
                                  .dump();
    std::string origin_pattern = origin() + "/*";
    const char* allow[] = {origin_pattern.c_str(), nullptr};
    auto add_script = [&](const std::string& src) {
        const std::string source = with_names(src, given);
        user_script_ptr s(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
        webkit_user_content_manager_add_script(ucm, s.get());
    };
    add_script(std::string(scripts::bridge_js));
    if (!owner_.page_scripts().empty()) add_script(owner_.page_scripts());
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, names.message_handler.c_str(), nullptr);

    auto held_settings = gptr<WebKitSettings>::adopt(webkit_settings_new());
    auto* settings = held_settings.get();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", owner_.web_context(), "network-session",
                                         owner_.session(), "user-content-manager", ucm, "settings", settings,
                                         "is-controlled-by-automation", owner_.automation() ? TRUE : FALSE, nullptr));
    message_conn_ = std::make_unique<signal_conn>(
        ucm, g_signal_connect(ucm, ("script-message-with-reply-received::" + names.message_handler).c_str(),
                              G_CALLBACK(on_message), this));
    policy_conn_ = std::make_unique<signal_conn>(
        view_, g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this));
    gone_conn_ = std::make_unique<signal_conn>(
        view_, g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this));
    load_conn_ = std::make_unique<signal_conn>(
        view_, g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this));

    auto* w = gtk_application_window_new(owner_.gtk_app());
    win_ = GTK_WINDOW(w);
    // The menu is reached from a button in the title strip, not a bar.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w), FALSE);
    destroy_conn_ = std::make_unique<signal_conn>(
        w, g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
            auto* win = static_cast<window_impl*>(self);
            win->owner_.notify(*win, window_event::closed);
        }), this));
    gtk_window_set_title(win_, cfg_.title.c_str());
    gtk_window_set_default_size(win_, cfg_.width, cfg_.height);
    gtk_window_set_resizable(win_, cfg_.resizable);
    gtk_window_set_decorated(win_, cfg_.decorations);
    gtk_widget_set_size_request(GTK_WIDGET(view_), cfg_.min_width, cfg_.min_height);
    if (!owner_.context().package.identifier.empty())
        gtk_window_set_icon_name(win_, owner_.context().package.identifier.c_str());
    // GTK 4 takes window icons only from the icon theme; the compiled-in icon
    // goes straight to the surface once it exists (X11 shows it; Wayland uses
    // the desktop entry's icon instead).
    if (owner_.context().icon_size > 0)
        realize_conn_ = std::make_unique<signal_conn>(
            w, g_signal_connect(w, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                static_cast<window_impl*>(self)->apply_icon(widget);
            }), this));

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
        strip_ = strip;
    }
    gtk_window_set_child(win_, overlay);

    webkit_web_view_load_uri(view_, start_url().c_str());
    gtk_window_present(win_);
    return {};
}

void window_impl::apply_icon(GtkWidget* widget) const {
    const auto& ctx = owner_.context();
    const int size = ctx.icon_size;
    if (size <= 0 || ctx.icon_rgba.size() != static_cast<std::size_t>(size) * size * 4) return;
    auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    gbytes_ptr bytes(g_bytes_new(ctx.icon_rgba.data(), ctx.icon_rgba.size()));
    auto texture = gptr<GdkTexture>::adopt(
        gdk_memory_texture_new(size, size, GDK_MEMORY_R8G8B8A8, bytes.get(), static_cast<gsize>(size) * 4));
    glist_ptr list(g_list_append(nullptr, texture.get()));
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), list.get());
}

void app_impl::on_scheme(WebKitURISchemeRequest* request, gpointer self) { static_cast<app_impl*>(self)->serve(request); }

void app_impl::serve(WebKitURISchemeRequest* request) {
    // Only the application's own windows get its pages; other views (such as the
    // hidden views that read dealer pages) are answered with an error.
    WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request);
    bool ours = false;
    for (auto& w : windows_)
        if (w->web_view() == asking) ours = true;
    guri_ptr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    std::string host = uri && g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
    std::string path = uri ? g_uri_get_path(uri.get()) : "";
    if (!ours || host != app_host) {
        gerror_ptr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not available"));
        webkit_uri_scheme_request_finish_error(request, e.get());
        return;
    }
    auto asset = serve_asset(ctx_.assets, path);
    if (!asset) {
        gerror_ptr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.err().message.c_str()));
        webkit_uri_scheme_request_finish_error(request, e.get());
        return;
    }
    const gsize size = asset->bytes.size();
    gptr<GInputStream> stream = gptr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(g_memdup2(asset->bytes.data(), size), static_cast<gssize>(size), g_free));
    auto held_response = gptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    auto* response = held_response.get();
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
}

WebKitWebView* app_impl::focused_view() const {
    auto* active = gtk_application_get_active_window(gapp_.get());
    for (auto& w : windows_)
        if (w->gtk_window() == active) return w->web_view();
    return windows_.empty() ? nullptr : windows_.front()->web_view();
}

void app_impl::add_menu_button(window_impl& w) {
    if (!menu_) return;
    auto* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), menu_.get());
    gtk_widget_set_tooltip_text(button, "Main Menu");
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "fw-menu-button");
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    if (w.add_title_widget(button)) menu_buttons_.push_back(button);
    else gptr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(button))).reset();  // a button nothing holds
}

result<void> app_impl::set_app_menu(GMenuModel* menu) {
    if (!menu) return make_error(errc::invalid_argument, "no menu given");
    // The previous model goes as soon as nothing shows it any more.
    menu_ = gptr<GMenuModel>::ref(menu);
    gtk_application_set_menubar(gapp_.get(), menu);
    for (auto* b : menu_buttons_) gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(b), menu);
    if (menu_buttons_.empty())
        for (auto& w : windows_) add_menu_button(*w);
    return {};
}

// The main window draws no background of its own (the page paints it), and
// the window buttons sit small and round in the page's top strip. The page
// picks its own theme, so the buttons are a mid grey that reads on both.
constexpr const char* window_css = R"css(
window.fw-transparent { background: none; }
.fw-title-strip { margin: 3px 4px 0 0; }
.fw-title-strip windowcontrols { margin: 0; }
.fw-title-strip button {
  min-width: 24px; min-height: 24px; padding: 0; margin: 0 0 0 4px;
  border-radius: 9999px; box-shadow: none; border: none;
  color: #8f8f8f; background: alpha(#8f8f8f, 0.16);
}
.fw-title-strip button:hover { color: #b0b0b0; background: alpha(#8f8f8f, 0.30); }
.fw-title-strip button:active { background: alpha(#8f8f8f, 0.42); }
)css";

void app_impl::startup() {
    auto css = gptr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), window_css, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    hooks_.focused_view = [this] { return focused_view(); };
    hooks_.about = [this] {
        if (!about_.name.empty()) return about_;
        about_info info;
        info.name = ctx_.package.product_name;
        info.version = ctx_.package.version;
        info.authors = ctx_.package.authors;
        info.comments = ctx_.package.description;
        return info;
    };
    install_standard_actions(gapp_.get(), &hooks_);
    follow_color_scheme();
    if (parts_->default_menu && !menu_) {
        auto bar = build_menubar(default_menus(ctx_.package.product_name));
        if (bar) (void)set_app_menu(bar->get());
    }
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
        add_menu_button(*w);
        windows_.push_back(std::move(w));
        notify(*windows_.back(), window_event::created);
    }
    if (parts_->setup) {
        if (auto r = parts_->setup(*this); !r)
            fatal("Failed to setup app: error encountered during setup hook: " + r.err().message);
    }
}

// WebKit's network process writes local storage on a short timer of its own
// and ends with this process. A change the page stored just before the quit
// (a purchase added, then Quit) must not be lost, so the pages are closed and
// the main loop runs a moment longer before the process exits.
void app_impl::settle_storage() {
    for (auto& w : windows_)
        if (auto* gw = w->gtk_window()) gtk_window_destroy(gw);
    gmain_loop_ptr loop(g_main_loop_new(nullptr, FALSE));
    g_timeout_add(storage_settle_ms, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop.get());
    g_main_loop_run(loop.get());
}

int app_impl::run() {
    gapp_ = gptr<GtkApplication>::adopt(gtk_application_new(ctx_.package.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_set_prgname(ctx_.package.name.c_str());
    g_set_application_name(ctx_.package.product_name.c_str());

    // Before any web process starts, which inherits it: the pages' tiles are
    // painted on the CPU. A small page that changes a few times a minute
    // gains nothing from GPU painting, while Skia's GPU caches cost its web
    // process about 70 MB (on software GL); compositing, CSS filters and
    // snapshots are the same either way. A value the user set is kept.
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    web_context_ = gptr<WebKitWebContext>::adopt(webkit_web_context_new());
    // One document that never navigates away and whose files are compiled
    // in: the memory cache and the back/forward cache hold nothing it will
    // use again.
    webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto* security = webkit_web_context_get_security_manager(web_context_.get());
    const char* scheme = ctx_.names.scheme.c_str();
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme, &app_impl::on_scheme, this, nullptr);

    auto data = data_dir() + "/webview";
    auto cache = cache_dir() + "/webview";
    session_ = gptr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));

    // Intl and Accept-Language follow the desktop's locale.
    {
        std::vector<std::string_view> names;
        for (const char* const* n = g_get_language_names(); n && *n; ++n) names.emplace_back(*n);
        auto langs = preferred_languages(names);
        std::vector<const char*> ptrs;
        for (auto& l : langs) ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        if (langs.size()) webkit_web_context_set_preferred_languages(web_context_.get(), ptrs.data());
    }

    if (automation_) enable_automation();

    // Menu items activate "app.menu-item" with their id; listeners get the id.
    auto action = gptr<GSimpleAction>::adopt(g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING));
    own(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
        static_cast<app_impl*>(self)->menu_event(g_variant_get_string(id, nullptr));
    }));
    g_action_map_add_action(G_ACTION_MAP(gapp_.get()), G_ACTION(action.get()));

    own(gapp_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
        static_cast<app_impl*>(self)->startup();
    }));
    own(gapp_.get(), "activate", G_CALLBACK(&app_impl::on_activate));
    // A desktop logout (SIGTERM) or Ctrl+C ends the application as Quit does,
    // so local storage is flushed first.
    auto quit_on_signal = +[](gpointer gapp) -> gboolean {
        g_application_quit(G_APPLICATION(gapp));
        return G_SOURCE_CONTINUE;
    };
    guint term = g_unix_signal_add(SIGTERM, quit_on_signal, gapp_.get());
    guint intr = g_unix_signal_add(SIGINT, quit_on_signal, gapp_.get());
    int status = g_application_run(G_APPLICATION(gapp_.get()), 0, nullptr);
    g_source_remove(term);
    g_source_remove(intr);
    for (auto& l : quit_listeners_) l();
    settle_storage();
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
