// The GTK 4 and WebKitGTK class behind fw::app. Framework code only: the
// application sees the public interfaces.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fw/app.hpp"
#include "fw/errors.hpp"
#include "fw/gobject.hpp"
#include "private/desktop.hpp"
#include "private/menu_actions.hpp"
#include "private/records_guard.hpp"
#include "private/window_gtk.hpp"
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

/// The hidden views' windows, network sessions and web context end; at the
/// end of the application's run (hidden_view_gtk.cpp).
void end_hidden_views();

namespace gtk {

inline constexpr const char* app_host = "app";

/// The data folder's guard as the user sees it (records_gtk.cpp).
std::string records_restored_script(const std::string& global);
int refuse_start(const records::outcome& o, const std::string& title, const records::wording& words);
class records_watch;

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
    records::places record_places() const;
    void finish_records();  // before the first page can open local storage
    void start_records_watch();
    void last_records_check();  // at quit, while the pages still exist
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
    void run_in_background(reply answer, std::function<void()> job) override {
        background_.post(std::move(job), [answer](const std::string& what) { answer.reject_failure(what); });
    }
    result<void> set_app_menu(const std::vector<submenu>& menus) override;
    void quit() override;
    result<void> install_menu(GMenuModel* menu);
    void set_about(about_info info) override { about_ = std::move(info); }
    GMenuModel* app_menu() const { return menu_.get(); }
    page_variant_style& page_style() { return page_style_; }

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
        // Whoever writes there meets the failure as well; it is said here once.
        if (g_mkdir_with_parents(dir.get(), 0700) != 0 && !dir_fault_reported_.exchange(true)) {
            report(std::string("The folder ") + dir.get() + " could not be made: " + g_strerror(errno));
        }
        return dir.get();
    }
    mutable std::atomic<bool> dir_fault_reported_{false};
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
    std::optional<records::copies_in_background> records_;
    std::shared_ptr<records_watch> records_watch_;

    // Connections of the application's own handlers; they end with it.
    std::vector<signal_conn> conns_;
    std::unique_ptr<color_scheme_follower> color_scheme_;
    page_variant_style page_style_;

    void create_web_context();
    void enable_automation();
    void startup();
    WebKitWebView* focused_view() const;
    void add_menu_button(window_impl& w);
    std::vector<gptr<GtkWidget>> menu_buttons_;  // held, so a closed window's button is still safe to update

    // Declared last, so it ends first: the jobs still queued run to their end
    // while everything they may use is still there.
    worker background_;
};

}  // namespace gtk
}  // namespace fw
