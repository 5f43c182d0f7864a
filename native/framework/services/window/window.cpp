// The page's own window: content size, window moves and maximise, and
// whether the display composites (without a compositor the page's
// translucent panels would show black behind them).
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>

#include "fw/args.hpp"
#include "fw/gobject.hpp"
#include "fw/services.hpp"
#include "private/native.hpp"
#include "private/webkit_handles.hpp"
#include "window_frame.hpp"

namespace fw::scripts {
extern const std::string_view drag_region_js;
}

namespace fw::services {
namespace {

// The last button press in a window's view: a move starts from it.
struct press {
    GdkDevice* device = nullptr;  // owned by the display
    int button = 0;
    double x = 0, y = 0;
    guint32 time = 0;
    signal_conn conn;  // the window's controller that fills this in
};

class window_service final : public plugin {
public:
    std::string name() const override { return "window"; }
    std::string page_script() const override { return std::string(scripts::drag_region_js); }

    result<void> install(app& a, registry& ops) override {
        app_ = &a;
        a.on_window_event([this](window& w, window_event e) {
            if (e == window_event::created) {
                watch_presses(w);
                watch_compositing(w);
            }
            if (e == window_event::closed) {
                presses_.erase(w.label());
                compositing_scripts_.erase(w.label());
            }
        });
        using s = window_service;
        static constexpr op_entry<s> table[] = {
            {"window.set_size", [](s& self, call c, reply r) { self.set_size(c, r); }},
            {"window.start_dragging", [](s& self, call c, reply r) { self.start_dragging(c, r); }},
            {"window.toggle_maximize", [](s& self, call c, reply r) { self.toggle_maximize(c, r); }},
            {"window.show", [](s& self, call c, reply r) { self.show(c, r); }},
        };
        return ops.add_all(*this, table);
    }

private:
    // The page may only act on the window it runs in.
    window* target(const call& c, const reply& r) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) {
            r.reject(ok.err().message);
            return nullptr;
        }
        auto given = in.text_or_none("label");
        if (!given) {
            r.reject(given.err().message);
            return nullptr;
        }
        std::string label = given.value().value_or(c.window_label());
        if (label != c.window_label()) {
            r.reject("window " + label + " is not the calling window");
            return nullptr;
        }
        auto* w = app_->find_window(label);
        if (!w || !native::gtk_window(*w)) r.reject("window not found: " + label);
        return w;
    }

    struct size_arg {
        double width, height;
        bool physical;
    };

    // {value: {Logical: {width, height}}} or {value: {Physical: {...}}}.
    static result<size_arg> read_size(const call& c) {
        args in(c.args, c.name);
        auto value = in.object("value");
        if (!value) return value.err();
        bool physical = !value.value().has("Logical") && value.value().has("Physical");
        auto dims = value.value().object(physical ? "Physical" : "Logical");
        if (!dims) return dims.err();
        auto width = dims.value().number("width");
        if (!width) return width.err();
        auto height = dims.value().number("height");
        if (!height) return height.err();
        return size_arg{width.value(), height.value(), physical};
    }

    void set_size(const call& c, const reply& r) {
        auto* w = target(c, r);
        if (!w) return;
        auto size = read_size(c);
        if (!size) return r.reject(size.err().message);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(native::gtk_window(*w)));
        auto content = window_frame::content_size(size->width, size->height, size->physical, scale);
        if (!content) return r.reject(content.err().message);
        window_frame::size win_now, view_now;
        gtk_window_get_default_size(native::gtk_window(*w), &win_now.width, &win_now.height);
        view_now.width = gtk_widget_get_width(GTK_WIDGET(native::web_view(*w)));
        view_now.height = gtk_widget_get_height(GTK_WIDGET(native::web_view(*w)));
        // The window's own minimum (the view's size request) still applies.
        auto next = window_frame::window_size(frames_[w->label()], *content, win_now, view_now);
        gtk_window_set_default_size(native::gtk_window(*w), next.width, next.height);
        r.resolve(nullptr);
    }

    // {backdrop?: CSS colour, painted?: boolean}. The window waits hidden at
    // its start until its page, laid out and fitted, asks for this; once shown
    // it stays as the user leaves it. `backdrop`: what the window draws until
    // the page's first frame; `painted`: that frame is painted.
    void show(const call& c, const reply& r) {
        auto* w = target(c, r);
        if (!w) return;
        args in(c.args, c.name);
        auto painted = in.boolean_or("painted", false);
        if (!painted) return r.reject(painted.err().message);
        auto backdrop = in.text_or_none("backdrop");
        if (!backdrop) return r.reject(backdrop.err().message);
        GdkRGBA colour{};
        if (backdrop->has_value() && !gdk_rgba_parse(&colour, (*backdrop)->c_str()))
            return r.reject("window.show: backdrop is not a colour: " + **backdrop);
        native::page_ready(*w, painted.value(), backdrop->has_value() ? &colour : nullptr);
        r.resolve(nullptr);
    }

    void start_dragging(const call& c, const reply& r) {
        auto* w = target(c, r);
        if (!w) return;
        auto it = presses_.find(w->label());
        auto* surface = gtk_native_get_surface(GTK_NATIVE(native::gtk_window(*w)));
        if (it == presses_.end() || !it->second.device || !surface || !GDK_IS_TOPLEVEL(surface))
            return r.reject("no pointer press to move the window with");
        const press& p = it->second;
        gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), p.device, p.button, p.x, p.y, p.time);
        r.resolve(nullptr);
    }

    void toggle_maximize(const call& c, const reply& r) {
        auto* w = target(c, r);
        if (!w) return;
        if (gtk_window_is_maximized(native::gtk_window(*w))) gtk_window_unmaximize(native::gtk_window(*w));
        else gtk_window_maximize(native::gtk_window(*w));
        r.resolve(nullptr);
    }

    void watch_presses(window& w) {
        if (!native::web_view(w)) return;
        auto* legacy = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
        auto* slot = &presses_[w.label()];
        slot->conn = connect(legacy, "event", [slot](GtkEventControllerLegacy*, GdkEvent* e) { return on_event(e, slot); });
        gtk_widget_add_controller(GTK_WIDGET(native::gtk_window(w)), legacy);
    }

    static gboolean on_event(GdkEvent* e, press* p) {
        if (gdk_event_get_event_type(e) != GDK_BUTTON_PRESS) return FALSE;
        p->device = gdk_event_get_device(e);
        p->button = static_cast<int>(gdk_button_event_get_button(e));
        p->time = gdk_event_get_time(e);
        // Surface coordinates: where in the toplevel the press was.
        gdk_event_get_position(e, &p->x, &p->y);
        return FALSE;
    }

    // The page reads the state at document start from a global the host
    // sets, and hears of changes through an application event.
    void watch_compositing(window& w) {
        if (!native::web_view(w)) return;
        if (!display_conn_) {
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(native::gtk_window(w)));
            composited_ = gdk_display_is_composited(display);
            display_conn_ = connect(display, "notify::composited", [this](GdkDisplay* d, GParamSpec*) { on_composited(d); });
        }
        set_compositing_script(w);
    }

    void on_composited(GdkDisplay* display) {
        bool now = gdk_display_is_composited(display);
        if (now == composited_) return;
        composited_ = now;
        for (auto* w : app_->windows()) set_compositing_script(*w);
        (void)app_->emit(app_->context().names.scheme + "://compositing", json{{"composited", now}});
    }

    // Replaces the window's document-start script with one that tells the
    // current state; the page already shown hears the event instead.
    void set_compositing_script(window& w) {
        auto* ucm = webkit_web_view_get_user_content_manager(native::web_view(w));
        auto& held = compositing_scripts_[w.label()];
        if (held) webkit_user_content_manager_remove_script(ucm, held.get());
        const auto& names = app_->context().names;
        std::string source = "Object.defineProperty(window, " + json(names.compositing_global).dump() + ", {value: " +
                             (composited_ ? "true" : "false") + ", configurable: false, writable: false});";
        std::string pattern = app_origin(names) + "/*";
        const char* allow[] = {pattern.c_str(), nullptr};
        held.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
        webkit_user_content_manager_add_script(ucm, held.get());
    }

    app* app_ = nullptr;
    bool composited_ = true;
    signal_conn display_conn_;
    std::map<std::string, user_script_ptr> compositing_scripts_;
    std::map<std::string, press> presses_;  // std::map keeps slot addresses stable
    std::map<std::string, window_frame::frame> frames_;
};

}  // namespace

std::unique_ptr<plugin> window_control() { return std::make_unique<window_service>(); }

}  // namespace fw::services
