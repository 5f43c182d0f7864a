// The application on GTK 4 and WebKitGTK 6.0: its services and commands,
// start-up and activation, the main loop, and what happens at quit.
#include "fw/errors.hpp"
#include "fw/services.hpp"
#include "private/app_gtk.hpp"
#include "private/desktop.hpp"
#include "private/menu_model.hpp"
#include "private/quit_signals.hpp"
#include "private/test_seams.hpp"

namespace fw::gtk {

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

void app_impl::quit() {
    if (gapp_) g_application_quit(G_APPLICATION(gapp_.get()));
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
    color_scheme_ = std::make_unique<color_scheme_follower>();
    if (parts_->default_menu && !menu_) {
        auto bar = build_menubar(default_menus(ctx_.package.product_name));
        if (bar) (void)install_menu(bar->get());
    }
}

void app_impl::activate() {
    if (activated_) {
        // A second start of the application lands here: show the running window.
        if (!windows_.empty())
            if (auto* shown = windows_.front()->gtk_window()) gtk_window_present(shown);  // gone while quitting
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
    start_records_watch();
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
// (a value written, then Quit) must not be lost, so the pages are closed and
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
    // A quit signal before the main loop ends the start here, with nothing
    // yet to save; one that comes later is the loop's quit.
    if (quit_requested()) return 0;
    // Without room WebKit would delete the local storage it cannot open, so
    // then no web context is made. The copies are kept meanwhile, on a
    // thread the first page waits for.
    auto room = records::check_room(record_places());
    if (room.room) records_.emplace(record_places(), room);
    // WebKit's context needs GTK's display; without one it crashes inside
    // GDK rather than saying why.
    if (!gtk_init_check()) fatal("cannot open a display (" + display_names() + ")");
    if (!room.room)
        return refuse_start(room, ctx_.package.product_name, {ctx_.package.product_name, ctx_.names.records_kinds});
    if (quit_requested()) return 0;
    gapp_ = gptr<GtkApplication>::adopt(gtk_application_new(ctx_.package.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_set_prgname(ctx_.package.name.c_str());
    g_set_application_name(ctx_.package.product_name.c_str());

    // The application registers on the session bus (and GTK and the colour
    // scheme's portal use it) once the main loop starts; the connection is
    // set up meanwhile, while the web context is made, and the registration
    // finds it ready. Like every user of the bus here, it is kept for the
    // life of the application.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, +[](GObject*, GAsyncResult* res, gpointer app) {
        auto held = gptr<GObject>::adopt(static_cast<GObject*>(app));
        // Without a bus there is none to keep: the registration says so itself.
        if (auto* bus = g_bus_get_finish(res, nullptr)) g_object_set_data_full(held.get(), "fw-session-bus", bus, g_object_unref);
    }, g_object_ref(gapp_.get()));
    create_web_context();
    if (automation_) enable_automation();

    // Menu items activate "app.menu-item" with their id; listeners get the id.
    auto action = gptr<GSimpleAction>::adopt(g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING));
    conns_.push_back(connect(action.get(), "activate", [this](GSimpleAction*, GVariant* id) {
        menu_event(g_variant_get_string(id, nullptr));
    }));
    g_action_map_add_action(G_ACTION_MAP(gapp_.get()), G_ACTION(action.get()));

    conns_.push_back(connect(gapp_.get(), "startup", [this](GApplication*) { startup(); }));
    conns_.push_back(connect(gapp_.get(), "activate", [this](GApplication*) { activate(); }));
    int status = 0;
    {
        quit_signal_handlers on_signal([this] { quit(); });
        status = g_application_run(G_APPLICATION(gapp_.get()), 0, nullptr);
    }
    for (auto& l : quit_listeners_) l();
    last_records_check();
    end_hidden_views();
    windows_.clear();
    color_scheme_.reset();
    return status;
}

}  // namespace fw::gtk
