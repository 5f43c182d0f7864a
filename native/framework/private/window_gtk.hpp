// The GTK 4 and WebKitGTK class behind fw::window: one application window
// with its web view. Framework code only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "fw/app.hpp"
#include "fw/gobject.hpp"

namespace fw::gtk {

/// Gives a page script the names it needs (see the scripts' `__FW_NAMES__`).
std::string with_names(std::string script, const std::string& names_json);

class app_impl;

/// The light or dark variant of the desktop's theme that GTK draws beside a
/// page: one provider for the display, as GTK's own theme is, taken off it
/// with the application.
enum class page_variant { none, light, dark };
struct page_variant_style {
    gptr<GtkCssProvider> provider;
    GdkDisplay* display = nullptr;  // where it is shown; the display outlives the application
    page_variant shown = page_variant::none;
    page_variant_style() = default;
    page_variant_style(const page_variant_style&) = delete;
    page_variant_style& operator=(const page_variant_style&) = delete;
    ~page_variant_style() {
        if (shown != page_variant::none)
            gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()));
    }
};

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
    void focus_page() override;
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
    /// The page is laid out and fitted (the held window is shown), or has painted its first frame since.
    void page_ready(bool painted, const GdkRGBA* backdrop = nullptr);
    void apply_icon(GtkWidget* widget) const;
    const window_config& config() const { return cfg_; }

    // The page's messages (page_message_gtk.cpp).
    static void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* r, gpointer self);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
    void on_theme_color(WebKitWebView* view);
    static page_variant page_variant_of(const GdkRGBA& colour);
    void show_page_variant(GdkDisplay* display, page_variant variant);
    static void on_responsiveness(GObject*, GParamSpec*, gpointer self);
    static gboolean on_heartbeat(gpointer self);
    void start_heartbeat();
    void forget_widgets();
    void set_content_size(GtkWidget* child);
    void hold_until_shown();
    void after(guint ms, void (*then)(window_impl&));
    void paint_surface_background(const GdkRGBA& colour) const;
    static constexpr guint show_latest_ms = 5000;
    static constexpr guint unpainted_latest_ms = 3000;
    static constexpr const char* unpainted_class = "fw-unpainted";
    gptr<GtkCssProvider> unpainted_css_;  // the page's theme colour as the window's own, until it paints
    std::string origin() const;
    std::string bridge_name() const;  // the bridge global's name as a JS string literal
    std::string start_url() const { return origin() + "/" + (cfg_.url.empty() ? "index.html" : cfg_.url); }

    app_impl& owner_;
    window_config cfg_;
    // Owned by GTK's window list and the window; all three are cleared when
    // the window is destroyed.
    GtkWindow* win_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* strip_ = nullptr;  // the title strip over the page, when there is one
    GtkWidget* cover_ = nullptr;  // over the view in the page's colour until its first frame
    signal_conn message_conn_, policy_conn_, load_conn_, destroy_conn_, realize_conn_, gone_conn_, theme_conn_,
        responsive_conn_, dialog_conn_;
    gsource_ptr heartbeat_;
    gsource_ptr focus_idle_;         // focus_page's wait for the asking menu to close
    gsource_ptr show_latest_;        // page_ready's deadline, while one waits
    gptr<GCancellable> ping_;        // the heartbeat's question to the page, while unanswered
    gint64 silent_since_ = 0;        // monotonic µs since when the page has not answered; 0 when it has
    bool in_dialog_ = false;         // a script dialog waits for the user; cleared by the next answer
    bool recovering_ = false;  // reloading after a lost web process
    gint64 back_at_ = 0;       // monotonic µs when that reload finished
};

}  // namespace fw::gtk
