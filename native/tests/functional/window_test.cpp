// The main window as the manifest configures it, looked at the moment it is
// created and at its first frame, before any page could refit it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <string>

#include "merovale/app.hpp"
#include "private/native.hpp"

namespace {

// Searches depth first, testing `w` itself first, and returns the first widget that is an instance
// of `type`, or null.
GtkWidget* find_descendant(GtkWidget* w, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (auto* found = find_descendant(c, type)) return found;
    return nullptr;
}

TEST(MainWindow, OpensAsTheManifestSays) {
    // The values are recorded inside the set-up hook and the tick callback, then checked after
    // `run` returns. `s` lives on the test's stack for the whole run.
    struct seen {
        bool ran = false;
        int width = 0, height = 0, min_width = 0, min_height = 0;
        std::string title;
        bool decorated = false, resizable = false, titlebar_hidden = false, transparent_class = false;
        // This starts at 1, so a hook that never reads the view's colour fails the 0.0 check.
        double view_alpha = 1;
        bool controls_over_page = false;
    } s;
    auto b = merovale::make_builder();
    b.setup([&s](fw::app& a) -> fw::result<void> {
        auto* w = a.find_window("main");
        if (w) {
            s.ran = true;
            auto* win = fw::native::gtk_window(*w);
            gtk_widget_get_size_request(GTK_WIDGET(fw::native::web_view(*w)), &s.min_width, &s.min_height);
            s.title = gtk_window_get_title(win) ? gtk_window_get_title(win) : "";
            s.decorated = gtk_window_get_decorated(win);
            s.resizable = gtk_window_get_resizable(win);
            auto* bar = gtk_window_get_titlebar(win);
            // This is true only when a titlebar widget exists and is hidden; a window with no
            // titlebar counts as false.
            s.titlebar_hidden = bar && !gtk_widget_get_visible(bar);
            s.transparent_class = gtk_widget_has_css_class(GTK_WIDGET(win), "fw-transparent");
            GdkRGBA bg{};
            webkit_web_view_get_background_color(fw::native::web_view(*w), &bg);
            s.view_alpha = bg.alpha;
            // The window buttons lie in an overlay above the page, not in a bar.
            auto* controls = find_descendant(GTK_WIDGET(win), GTK_TYPE_WINDOW_CONTROLS);
            auto* overlay = controls ? gtk_widget_get_ancestor(controls, GTK_TYPE_OVERLAY) : nullptr;
            // The overlay's main child must be the web view itself, so the controls float above
            // the page.
            s.controls_over_page = overlay && gtk_overlay_get_child(GTK_OVERLAY(overlay)) == GTK_WIDGET(fw::native::web_view(*w));
            // The configured size is the view's, whatever frame the window
            // draws around it. No page, so no fit changes it first.
            webkit_web_view_load_uri(fw::native::web_view(*w), "about:blank");
            // The view has no width before its first allocation, so the callback keeps returning
            // CONTINUE. At the first frame with a nonzero width it records the size and quits the
            // application, which makes `run` return.
            gtk_widget_add_tick_callback(GTK_WIDGET(fw::native::web_view(*w)), +[](GtkWidget* view, GdkFrameClock*, gpointer p) -> gboolean {
                auto* s = static_cast<seen*>(p);
                s->width = gtk_widget_get_width(view);
                s->height = gtk_widget_get_height(view);
                if (s->width == 0) return G_SOURCE_CONTINUE;
                g_application_quit(g_application_get_default());
                return G_SOURCE_REMOVE;
            }, &s, nullptr);
        }
        // A window that never draws ends the run too.
        g_timeout_add_seconds(30, +[](gpointer) -> gboolean {
            g_application_quit(g_application_get_default());
            return G_SOURCE_REMOVE;
        }, nullptr);
        // With no main window the run ends at once, and `s.ran` stays false for the assertion
        // below.
        if (!w) g_application_quit(G_APPLICATION(fw::native::gtk_app(a)));
        return {};
    });
    auto ctx = merovale::build_app_context(merovale::embedded_assets());
    // A process-specific identifier makes this run its own application instance, so it is not
    // handed to another one on the bus.
    ctx.package.identifier += ".WindowTest" + std::to_string(getpid());
    auto app = std::move(b).build(std::move(ctx));
    ASSERT_TRUE(app) << app.err().message;
    (*app)->run();

    // This runs only after the application has quit, by a tick, the 30-second timeout or the
    // missing-window path.
    ASSERT_TRUE(s.ran) << "no main window when the set-up hook ran";
    EXPECT_EQ(s.width, 440);
    EXPECT_EQ(s.height, 700);
    EXPECT_EQ(s.min_width, 300);
    EXPECT_EQ(s.min_height, 200);
    EXPECT_EQ(s.title, "Orvanta UK");
    EXPECT_TRUE(s.decorated);
    EXPECT_TRUE(s.resizable);
    EXPECT_TRUE(s.titlebar_hidden) << "title text would show";
    EXPECT_TRUE(s.transparent_class);
    EXPECT_EQ(s.view_alpha, 0.0);
    EXPECT_TRUE(s.controls_over_page);
}

}  // namespace
