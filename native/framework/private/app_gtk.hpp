// The GTK 4 and WebKitGTK classes behind fw::app and fw::window. Framework
// code only: the application sees the public interfaces.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fw/app.hpp"
#include "fw/gobject.hpp"
#include "private/menu_actions.hpp"
#include "private/worker.hpp"

namespace fw {

struct builder::parts {
    std::vector<std::unique_ptr<plugin>> plugins;
    std::vector<menu_listener> menu_listeners;
    std::vector<command_entry> commands;
    setup_hook setup;
    bool default_menu = true;
    std::vector<std::string> assembly;
};

namespace gtk {

inline constexpr const char* app_host = "app";

/// Gives a page script the names it needs (see the scripts' `__FW_NAMES__`).
std::string with_names(std::string script, const std::string& names_json);

class app_impl;

class window_impl final : public window {
public:
    window_impl(app_impl& owner, window_config cfg) : owner_(owner), cfg_(std::move(cfg)) {}
    ~window_impl() override {
        if (ping_) g_cancellable_cancel(ping_.get());
    }

    const std::string& label() const override { return cfg_.label; }
    GtkWindow* gtk_window() const { return win_; }
    WebKitWebView* web_view() const { return view_; }
    void eval(const std::string& script) override {
        if (view_) webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void callback(long long id, const json& payload) override {
        eval("(b=>b&&b.__callback(" + std::to_string(id) + "," +
             payload.dump(-1, ' ', false, json::error_handler_t::replace) + "))(window[" + bridge_name() + "])");
    }
    // Puts a widget into the title strip over the page (before the window
    // buttons). False when the window has no such strip.
    bool add_title_widget(GtkWidget* widget) {
        if (!strip_) return false;
        gtk_box_prepend(GTK_BOX(strip_), widget);
        return true;
    }

    result<void> create();
    void apply_icon(GtkWidget* widget) const;
    const window_config& config() const { return cfg_; }

    // The page's messages (page_message_gtk.cpp).
    static void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* r, gpointer self);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
    static void on_theme_color(WebKitWebView*, GParamSpec*, gpointer self);
    enum class page_variant { none, light, dark };
    static page_variant page_variant_of(const GdkRGBA& colour);
    static void show_page_variant(GdkDisplay* display, page_variant variant);
    static void on_responsiveness(GObject*, GParamSpec*, gpointer self);
    static gboolean on_heartbeat(gpointer self);
    void start_heartbeat();
    void set_content_size(GtkWidget* child);
    std::string origin() const;
    std::string bridge_name() const;  // the bridge global's name as a JS string literal
    std::string start_url() const { return origin() + "/" + (cfg_.url.empty() ? "index.html" : cfg_.url); }

    app_impl& owner_;
    window_config cfg_;
    GtkWindow* win_ = nullptr;  // owned by GTK's window list
    WebKitWebView* view_ = nullptr;
    GtkWidget* strip_ = nullptr;  // the title strip over the page, when there is one
    std::unique_ptr<signal_conn> message_conn_, policy_conn_, load_conn_, destroy_conn_, realize_conn_, gone_conn_,
        theme_conn_, responsive_conn_, dialog_conn_;
    gsource_ptr heartbeat_;
    gptr<GCancellable> ping_;        // the heartbeat's question to the page, while unanswered
    gint64 silent_since_ = 0;        // monotonic µs since when the page has not answered; 0 when it has
    bool in_dialog_ = false;         // a script dialog waits for the user; cleared by the next answer
    bool recovering_ = false;  // reloading after a lost web process
    gint64 back_at_ = 0;       // monotonic µs when that reload finished
};

class app_impl final : public app {
public:
    app_impl(std::unique_ptr<builder::parts> parts, app_context ctx) : parts_(std::move(parts)), ctx_(std::move(ctx)) {}

    const app_context& context() const override { return ctx_; }
    GtkApplication* gtk_app() const { return gapp_.get(); }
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
    result<void> set_app_menu(const std::vector<submenu>& menus) override;
    void quit() override;
    result<void> install_menu(GMenuModel* menu);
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

}  // namespace gtk
}  // namespace fw
