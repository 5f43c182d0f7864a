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
        if (!w || !w->gtk_window()) r.reject("window not found: " + label);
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
        auto [width, height, physical] = size.value();
        if (physical) {
            int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->gtk_window()));
            width /= scale;
            height /= scale;
        }
        if (!(width >= 1 && height >= 1 && width < 100000 && height < 100000))
            return r.reject("window.set_size: size out of range");
        // The size asked for is the page's; the window around it (borders,
        // anything beside the view) is added, as measured now.
        int win_w = 0, win_h = 0;
        gtk_window_get_default_size(w->gtk_window(), &win_w, &win_h);
        int view_w = gtk_widget_get_width(GTK_WIDGET(w->web_view()));
        int view_h = gtk_widget_get_height(GTK_WIDGET(w->web_view()));
        // The frame is measured only while the layout matches the window's
        // size: right after a resize the view still has its old allocation,
        // and measuring then would carry the difference into this size.
        frame& f = frames_[w->label()];
        bool settled = view_w > 0 && view_h > 0 && (!f.known || (view_w == f.asked_w && view_h == f.asked_h));
        if (settled) {
            f.extra_w = win_w > view_w ? win_w - view_w : 0;
            f.extra_h = win_h > view_h ? win_h - view_h : 0;
            f.known = true;
        }
        f.asked_w = static_cast<int>(width + 0.5);
        f.asked_h = static_cast<int>(height + 0.5);
        // The window's own minimum (the view's size request) still applies.
        gtk_window_set_default_size(w->gtk_window(), f.asked_w + f.extra_w, f.asked_h + f.extra_h);
        r.resolve(nullptr);
    }

    void start_dragging(const call& c, const reply& r) {
        auto* w = target(c, r);
        if (!w) return;
        auto it = presses_.find(w->label());
        auto* surface = gtk_native_get_surface(GTK_NATIVE(w->gtk_window()));
        if (it == presses_.end() || !it->second.device || !surface || !GDK_IS_TOPLEVEL(surface))
            return r.reject("no pointer press to move the window with");
        const press& p = it->second;
        gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), p.device, p.button, p.x, p.y, p.time);
        r.resolve(nullptr);
    }

    void toggle_maximize(const call& c, const reply& r) {
        auto* w = target(c, r);
        if (!w) return;
        if (gtk_window_is_maximized(w->gtk_window())) gtk_window_unmaximize(w->gtk_window());
        else gtk_window_maximize(w->gtk_window());
        r.resolve(nullptr);
    }

    void watch_presses(window& w) {
        if (!w.web_view()) return;
        auto* legacy = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
        auto* slot = &presses_[w.label()];
        g_signal_connect(legacy, "event", G_CALLBACK(&window_service::on_event), slot);
        gtk_widget_add_controller(GTK_WIDGET(w.gtk_window()), legacy);
    }

    static gboolean on_event(GtkEventControllerLegacy*, GdkEvent* e, gpointer data) {
        if (gdk_event_get_event_type(e) != GDK_BUTTON_PRESS) return FALSE;
        auto* p = static_cast<press*>(data);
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
        if (!w.web_view()) return;
        if (!display_conn_) {
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.gtk_window()));
            composited_ = gdk_display_is_composited(display);
            display_conn_ = std::make_unique<signal_conn>(
                display, g_signal_connect(display, "notify::composited", G_CALLBACK(&window_service::on_composited), this));
        }
        set_compositing_script(w);
    }

    static void on_composited(GdkDisplay* display, GParamSpec*, gpointer self_ptr) {
        auto* self = static_cast<window_service*>(self_ptr);
        bool now = gdk_display_is_composited(display);
        if (now == self->composited_) return;
        self->composited_ = now;
        for (auto* w : self->app_->windows()) self->set_compositing_script(*w);
        (void)self->app_->emit(compositing_event(), json{{"composited", now}});
    }

    static std::string compositing_event() {
        std::string origin = app_origin();
        return origin.substr(0, origin.find(':')) + "://compositing";
    }

    // Replaces the window's document-start script with one that tells the
    // current state; the page already shown hears the event instead.
    void set_compositing_script(window& w) {
        auto* ucm = webkit_web_view_get_user_content_manager(w.web_view());
        auto& held = compositing_scripts_[w.label()];
        if (held) webkit_user_content_manager_remove_script(ucm, held.get());
        std::string source = std::string("Object.defineProperty(window, '__merovaleCompositing', {value: ") +
                             (composited_ ? "true" : "false") + ", configurable: false, writable: false});";
        std::string pattern = app_origin() + "/*";
        const char* allow[] = {pattern.c_str(), nullptr};
        held.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
        webkit_user_content_manager_add_script(ucm, held.get());
    }

    struct script_unref {
        void operator()(WebKitUserScript* s) const { webkit_user_script_unref(s); }
    };

    app* app_ = nullptr;
    bool composited_ = true;
    std::unique_ptr<signal_conn> display_conn_;
    std::map<std::string, std::unique_ptr<WebKitUserScript, script_unref>> compositing_scripts_;
    std::map<std::string, press> presses_;  // std::map keeps slot addresses stable
    struct frame {
        int extra_w = 0, extra_h = 0;  // what lies around the view
        int asked_w = 0, asked_h = 0;  // the content size last asked for
        bool known = false;
    };
    std::map<std::string, frame> frames_;
};

}  // namespace

std::unique_ptr<plugin> window_control() { return std::make_unique<window_service>(); }

}  // namespace fw::services
