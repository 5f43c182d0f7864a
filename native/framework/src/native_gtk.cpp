// The handles of private/native.hpp, taken from the classes behind the
// public interfaces.
#include "private/native.hpp"

#include "private/app_gtk.hpp"

namespace fw::native {

GtkApplication* gtk_app(const app& a) { return static_cast<const gtk::app_impl&>(a).gtk_app(); }
GtkWindow* gtk_window(const window& w) { return static_cast<const gtk::window_impl&>(w).gtk_window(); }
WebKitWebView* web_view(const window& w) { return static_cast<const gtk::window_impl&>(w).web_view(); }
void page_ready(window& w, bool painted, const GdkRGBA* backdrop) {
    static_cast<gtk::window_impl&>(w).page_ready(painted, backdrop);
}

}  // namespace fw::native
