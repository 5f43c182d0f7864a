// The application on GTK 4 and WebKitGTK 6.0: its services and commands,
// the main loop, menus, and what happens at start-up and at quit.
#include <fcntl.h>
#include <glib-unix.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "fw/errors.hpp"
#include "fw/languages.hpp"
#include "fw/services.hpp"
#include "private/app_gtk.hpp"
#include "private/desktop.hpp"
#include "private/menu_model.hpp"
#include "private/test_seams.hpp"
#include "private/webkit_handles.hpp"

namespace fw {

bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

namespace gtk {

// The page scripts are written as `((names) => { ... })(__FW_NAMES__)`: each
// gets the bridge's global, the message handler and the window's label.
std::string with_names(std::string script, const std::string& names_json) {
    static constexpr std::string_view mark = "__FW_NAMES__";
    for (auto at = script.find(mark); at != std::string::npos; at = script.find(mark, at + names_json.size()))
        script.replace(at, mark.size(), names_json);
    return script;
}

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

result<void> app_impl::set_app_menu(const std::vector<submenu>& menus) {
    // Built whole before anything is replaced: nothing partial is ever shown.
    auto bar = build_menubar(menus);
    if (!bar) return bar.err();
    return install_menu(bar->get());
}

void app_impl::quit() {
    if (gapp_) g_application_quit(G_APPLICATION(gapp_.get()));
}

result<void> app_impl::install_menu(GMenuModel* menu) {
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
        if (bar) (void)install_menu(bar->get());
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
    finish_records();
    for (auto& cfg : ctx_.windows) {
        if (!cfg.create) continue;
        auto w = std::make_unique<window_impl>(*this, cfg);
        if (auto r = w->create(); !r) fatal("Failed to setup app: " + r.err().message);
        add_menu_button(*w);
        windows_.push_back(std::move(w));
        notify(*windows_.back(), window_event::created);
    }
#ifdef FW_TEST_SEAMS
    run_test_page_script(*this);
#endif
    if (parts_->setup) {
        if (auto r = parts_->setup(*this); !r)
            fatal("Failed to setup app: error encountered during setup hook: " + r.err().message);
    }
}

// WebKit's network process writes local storage on a short timer of its own
// and ends with this process. A change the page stored just before the quit
// (a purchase added, then Quit) must not be lost, so the pages are closed and
// the main loop runs a moment longer before the process exits. WebKitGTK 6.0
// offers no signal or call that says the storage is on disk (the website
// data manager's fetch and clear answer from the same queue but do not write
// it, and the network process cannot be ended through the API), so the wait
// is a fixed one.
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

// WebKit starts its own processes from the main thread, and they inherit its
// signal mask. With the quit signals blocked there, a signal sent to the
// whole process group (a closed terminal, Ctrl+C, the session's end) reaches
// only this process, which quits as Quit does; WebKit's processes end after

// signals open, so that GLib's handlers always have a thread to run in.
class quit_signal_guard {
public:
    quit_signal_guard() {
        if (pipe2(wake_, O_CLOEXEC) != 0) return;
        thread_ = std::thread([fd = wake_[0]] {
            char c;
            while (read(fd, &c, 1) < 0 && errno == EINTR) {
            }
        });
        sigset_t quit_signals;
        sigemptyset(&quit_signals);
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&quit_signals, sig);
        pthread_sigmask(SIG_BLOCK, &quit_signals, &before_);
    }
    ~quit_signal_guard() {
        if (!thread_.joinable()) return;
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        close(wake_[1]);
        thread_.join();
        close(wake_[0]);
    }
    quit_signal_guard(const quit_signal_guard&) = delete;
    quit_signal_guard& operator=(const quit_signal_guard&) = delete;

private:
    int wake_[2] = {-1, -1};
    std::thread thread_;
    sigset_t before_{};
};

// Names the display GTK would have used: the variables it reads, as set.
static std::string display_names() {
    std::string names;
    for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = g_getenv(var);
        if (!value || !*value) continue;
        names += (names.empty() ? "" : ", ") + std::string(var) + "=" + value;
    }
    return names.empty() ? "neither WAYLAND_DISPLAY nor DISPLAY is set" : names;
}

int app_impl::run() {
    // Without room WebKit would delete the local storage it cannot open, so
    // then no web context is made. The copies are kept meanwhile, on a
    // thread the first page waits for.
    auto room = records::check_room(record_places());
    // WebKit's context needs GTK's display; without one it crashes inside
    // GDK rather than saying why.
    quit_signal_guard signals;
    if (room.room) records_.emplace(record_places(), room);
    if (!gtk_init_check()) fatal("cannot open a display (" + display_names() + ")");
    if (!room.room) return refuse_start(room, ctx_.package.product_name);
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
    // A desktop logout (SIGTERM), Ctrl+C or a closed terminal (SIGHUP) ends
    // the application as Quit does, so local storage is flushed first.
    auto quit_on_signal = +[](gpointer gapp) -> gboolean {
        g_application_quit(G_APPLICATION(gapp));
        return G_SOURCE_CONTINUE;
    };
    guint term = g_unix_signal_add(SIGTERM, quit_on_signal, gapp_.get());
    guint intr = g_unix_signal_add(SIGINT, quit_on_signal, gapp_.get());
    guint hup = g_unix_signal_add(SIGHUP, quit_on_signal, gapp_.get());
    int status = g_application_run(G_APPLICATION(gapp_.get()), 0, nullptr);
    g_source_remove(term);
    g_source_remove(intr);
    g_source_remove(hup);
    for (auto& l : quit_listeners_) l();
    settle_storage();
    windows_.clear();
    return status;
}

}  // namespace gtk
}  // namespace fw
