// A window of the application: its web view with the bridge and the page
// scripts, its title strip and its icon (its watch over the page is in
// window_health_gtk.cpp).
#include <algorithm>

#include "private/app_gtk.hpp"
#include "private/embedded_scripts.hpp"
#include "private/webkit_handles.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace fw::gtk {

// The page scripts are written as `((names) => { ... })(__FW_NAMES__)`: each
// gets the bridge's global, the message handler and the window's label.
std::string with_names(std::string script, const std::string& names_json) {
    static constexpr std::string_view mark = "__FW_NAMES__";
    for (auto at = script.find(mark); at != std::string::npos; at = script.find(mark, at + names_json.size()))
        script.replace(at, mark.size(), names_json);
    return script;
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

// The widgets go with the GTK window (at quit the storage settle destroys
// it while this object lives on a moment): nothing of ours may reach them
// afterwards, neither the heartbeat nor an answer still on its way.
void window_impl::forget_widgets() {
    heartbeat_.reset();
    focus_idle_.reset();
    show_latest_.reset();
    if (ping_) g_cancellable_cancel(ping_.get());
    ping_.reset();
    for (auto* conn : {&message_conn_, &policy_conn_, &load_conn_, &realize_conn_, &gone_conn_, &theme_conn_,
                       &responsive_conn_, &dialog_conn_})
        conn->disconnect();
    view_ = nullptr;
    win_ = nullptr;
    cover_ = nullptr;
    strip_ = nullptr;
}

// A popover menu hands the focus back to its button as it closes, after the
// item's action has run: the page takes it once the main loop is idle again.
void window_impl::focus_page() {
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, +[](gpointer self_ptr) -> gboolean {
        auto* self = static_cast<window_impl*>(self_ptr);
        if (self->view_) gtk_widget_grab_focus(GTK_WIDGET(self->view_));
        self->focus_idle_.reset();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
    g_source_attach(idle, nullptr);
    focus_idle_.reset(idle);
}

// A transparent window draws no background of its own, so until the page has
// painted a frame at the view's size (at start, and in the strip a window
// gains as it grows) the desktop or black shows there. The page's theme
// colour (its "theme-color" meta element, alpha included) is drawn there
// instead; a page without one leaves the view clear.
void window_impl::on_theme_color(WebKitWebView* view) {
    GdkRGBA colour{0, 0, 0, 0};
    const bool given = webkit_web_view_get_theme_color(view, &colour);
    if (!given) colour = GdkRGBA{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &colour);
    show_page_variant(gtk_widget_get_display(GTK_WIDGET(view)), given ? page_variant_of(colour) : page_variant::none);
}

// What GTK draws itself (the frame of a window on a display that does not
// composite, the window buttons, the menu's popover) takes the light or dark
// variant of the desktop's theme that the page shows, told by the lightness
// of its theme colour (whose alpha may be 0 while the page is translucent).
// It is a style provider over the theme rather than GTK's dark preference:
// WebKit hands that preference to the page as the desktop's colour scheme,
// which the page's own "system" choice follows. A page with no theme colour
// leaves GTK's own choice.
page_variant window_impl::page_variant_of(const GdkRGBA& c) {
    const double lightness = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    return lightness < 0.5 ? page_variant::dark : page_variant::light;
}

void window_impl::show_page_variant(GdkDisplay* display, page_variant variant) {
    auto& [held, shown_on, shown] = owner_.page_style();
    if (!display || variant == shown) return;
    if (!held) held = gptr<GtkCssProvider>::adopt(gtk_css_provider_new());
    auto* provider = held.get();
    if (variant == page_variant::none) {
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider));
    } else {
        char* name = nullptr;
        g_object_get(gtk_settings_get_for_display(display), "gtk-theme-name", &name, nullptr);
        gchar_ptr theme(name);
        gtk_css_provider_load_named(provider, theme ? theme.get() : "Default",
                                    variant == page_variant::dark ? "dark" : nullptr);
        // GTK puts the theme of its settings at the settings' priority: just above it, and
        // below the application's own styles.
        if (shown == page_variant::none) {
            gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                                       GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
            shown_on = display;
        }
    }
    shown = variant;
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
    message_conn_ = connect(ucm, ("script-message-with-reply-received::" + names.message_handler).c_str(),
                            [this](WebKitUserContentManager* m, JSCValue* value, WebKitScriptMessageReply* r) {
                                on_message(m, value, r, this);
                                return TRUE;  // answered through the reply
                            });
    policy_conn_ = connect(view_, "decide-policy",
                           [this](WebKitWebView* v, WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
                               return on_decide_policy(v, d, type, this);
                           });
    gone_conn_ = connect(view_, "web-process-terminated", [this](WebKitWebView* v, WebKitWebProcessTerminationReason why) {
        on_web_process_gone(v, why, this);
    });
    load_conn_ = connect(view_, "load-changed", [this](WebKitWebView* v, WebKitLoadEvent e) { on_load_changed(v, e, this); });
    dialog_conn_ = connect(view_, "script-dialog", [this](WebKitWebView*, WebKitScriptDialog*) -> gboolean {
        in_dialog_ = true;
        return FALSE;  // shown as usual
    });
    responsive_conn_ = connect(view_, "notify::is-web-process-responsive",
                               [this](WebKitWebView* v, GParamSpec* p) { on_responsiveness(G_OBJECT(v), p, this); });

    auto* w = gtk_application_window_new(owner_.gtk_app());
    win_ = GTK_WINDOW(w);
    // The menu is reached from a button in the title strip, not a bar.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w), FALSE);
    destroy_conn_ = connect(w, "destroy", [this](GtkWidget*) {
        forget_widgets();
        owner_.notify(*this, window_event::closed);
    });
    gtk_window_set_title(win_, cfg_.title.c_str());
    gtk_window_set_resizable(win_, cfg_.resizable);
    gtk_window_set_decorated(win_, cfg_.decorations);
    gtk_widget_set_size_request(GTK_WIDGET(view_), cfg_.min_width, cfg_.min_height);
    if (!owner_.context().package.identifier.empty())
        gtk_window_set_icon_name(win_, owner_.context().package.identifier.c_str());
    // GTK 4 takes window icons only from the icon theme; the compiled-in icon
    // goes straight to the surface once it exists (X11 shows it; Wayland uses
    // the desktop entry's icon instead).
    if (owner_.context().icon_size > 0)
        realize_conn_ = connect(w, "realize", [this](GtkWidget* widget) { apply_icon(widget); });

    if (cfg_.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
        gtk_widget_add_css_class(w, "fw-transparent");
        unpainted_css_ = gptr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_style_context_add_provider_for_display(gtk_widget_get_display(w), GTK_STYLE_PROVIDER(unpainted_css_.get()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        theme_conn_ = connect(view_, "notify::theme-color", [this](WebKitWebView* v, GParamSpec*) { on_theme_color(v); });
    }

    // The title bar lies over the page: the page's top strip is the drag region
    // and the window buttons float at its right.
    auto* overlay = gtk_overlay_new();
    gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view_));
    if (cfg_.transparent) {
        // Over the view until its first frame: until then WebKit draws it black.
        cover_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_add_css_class(cover_, unpainted_class);
        gtk_widget_set_can_target(cover_, FALSE);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), cover_);
    }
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
    set_content_size(overlay);

    webkit_web_view_load_uri(view_, start_url().c_str());
    hold_until_shown();
    start_heartbeat();
    return {};
}

// A window shown before its page has drawn is empty (black without a
// compositor), and it grows when the page fits it. So it stays hidden until
// the page has laid itself out and fitted the window and asks to be shown
// (the window service's show), or until `show_latest_ms` have passed, as a
// page that never asks must be seen too. Meanwhile the window is realised
// and given its size, without which the page would be laid out at 0 × 0.
void window_impl::hold_until_shown() {
    int width = 0, height = 0;
    gtk_window_get_default_size(win_, &width, &height);
    gtk_widget_realize(GTK_WIDGET(win_));
    GtkAllocation size{0, 0, width, height};
    gtk_widget_size_allocate(GTK_WIDGET(win_), &size, -1);
    after(show_latest_ms, [](window_impl& self) { self.page_ready(false); });
}

// Shown, the page takes a moment more to paint its first frame (a hidden
// page paints none, and WebKit's view draws nothing until then), and the
// window draws the page's background meanwhile, as the page gives it
// (fw-unpainted). It stops once the page says it has painted, or
// `unpainted_latest_ms` later by itself: under a translucent page it would
// tint the desktop twice.
void window_impl::page_ready(bool painted, const GdkRGBA* backdrop) {
    if (!win_) return;
    if (backdrop && unpainted_css_) {
        gchar_ptr rgba(gdk_rgba_to_string(backdrop));
        const std::string css = std::string(".") + unpainted_class + " { background-color: " + rgba.get() + "; }";
        gtk_css_provider_load_from_data(unpainted_css_.get(), css.c_str(), -1);
    }
    if (painted) {
        show_latest_.reset();
        if (cover_) gtk_widget_set_visible(cover_, FALSE);
        return;
    }
    if (!gtk_widget_get_visible(GTK_WIDGET(win_))) {
        // Its surface was made at the size it was realised with: a new one
        // takes the size the page fitted it to.
        gtk_widget_unrealize(GTK_WIDGET(win_));
        gtk_widget_realize(GTK_WIDGET(win_));
        if (backdrop) paint_surface_background(*backdrop);
        gtk_window_present(win_);
        // The keys go to the page, as when the window was shown at once.
        if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
    }
    if (cover_ && gtk_widget_get_visible(cover_))
        after(unpainted_latest_ms, [](window_impl& self) { self.page_ready(true); });
}

// Between the map and GTK's first frame (a few hundred milliseconds on a
// busy machine) X shows the window's own background, black unless set.
void window_impl::paint_surface_background(const GdkRGBA& colour) const {
#ifdef GDK_WINDOWING_X11
    auto* surface = gtk_native_get_surface(GTK_NATIVE(win_));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    auto byte = [](double v) { return static_cast<unsigned long>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    const double a = colour.alpha;  // premultiplied, as the window's visual takes it
    const unsigned long pixel = byte(a) << 24 | byte(colour.red * a) << 16 | byte(colour.green * a) << 8 | byte(colour.blue * a);
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XSetWindowBackground(xdisplay, gdk_x11_surface_get_xid(surface), pixel);
#else
    (void)colour;
#endif
}

void window_impl::after(guint ms, void (*then)(window_impl&)) {
    struct pending {
        window_impl* self;
        void (*then)(window_impl&);
    };
    GSource* timer = g_timeout_source_new(ms);
    g_source_set_callback(timer, +[](gpointer data) -> gboolean {
        auto p = *static_cast<pending*>(data);
        p.self->show_latest_.reset();  // this source, freeing `data`
        p.then(*p.self);
        return G_SOURCE_REMOVE;
    }, new pending{this, then}, +[](gpointer data) { delete static_cast<pending*>(data); });
    g_source_attach(timer, nullptr);
    show_latest_.reset(timer);
}

// The configured size is the view's, as the window service's set_size takes
// it: the frame GTK draws around the child (the window's own border and
// padding) comes on top, so the page's first fit does not change the width.
void window_impl::set_content_size(GtkWidget* child) {
    int window_w = 0, window_h = 0, child_w = 0, child_h = 0;
    gtk_widget_measure(GTK_WIDGET(win_), GTK_ORIENTATION_HORIZONTAL, -1, &window_w, nullptr, nullptr, nullptr);
    gtk_widget_measure(GTK_WIDGET(win_), GTK_ORIENTATION_VERTICAL, -1, &window_h, nullptr, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &child_w, nullptr, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &child_h, nullptr, nullptr, nullptr);
    gtk_window_set_default_size(win_, cfg_.width + std::max(window_w - child_w, 0),
                                cfg_.height + std::max(window_h - child_h, 0));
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

}  // namespace fw::gtk
