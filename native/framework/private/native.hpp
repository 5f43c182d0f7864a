// The GTK and WebKit objects behind the framework's windows and its
// application, for the framework's services and its tests; the application
// itself works through the public interfaces only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "private/app_gtk.hpp"

namespace fw::native {

inline GtkApplication* gtk_app(const app& a) { return static_cast<const gtk::app_impl&>(a).gtk_app(); }
inline GtkWindow* gtk_window(const window& w) { return static_cast<const gtk::window_impl&>(w).gtk_window(); }
inline WebKitWebView* web_view(const window& w) { return static_cast<const gtk::window_impl&>(w).web_view(); }
inline void page_ready(window& w, bool painted, const GdkRGBA* backdrop) {
    static_cast<gtk::window_impl&>(w).page_ready(painted, backdrop);
}

/// The web view of an open hidden view, or null.
WebKitWebView* hidden_web_view(const std::string& label);

}  // namespace fw::native
