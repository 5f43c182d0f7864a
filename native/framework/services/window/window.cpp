// The page's own window: content size, window moves and maximise.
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
            if (e == window_event::created) watch_presses(w);
            if (e == window_event::closed) presses_.erase(w.label());
        });
        if (auto r = ops.add("window.set_size", [this](call c, reply r) { set_size(c, r); }); !r) return r;
        if (auto r = ops.add("window.start_dragging", [this](call c, reply r) { start_dragging(c, r); }); !r) return r;
        return ops.add("window.toggle_maximize", [this](call c, reply r) { toggle_maximize(c, r); });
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

    app* app_ = nullptr;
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
