// The GTK and WebKit objects behind the framework's windows and its
// application, for the framework's services and its tests: these few handles
// and nothing more of the classes behind them. The application itself works
// through the public interfaces only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace fw {
class app;
class window;
}  // namespace fw

namespace fw::native {

/// Main thread only, as are the objects these hand out.
GtkApplication* gtk_app(const app& a);
/// Null once the window's widgets are gone (it is closing).
GtkWindow* gtk_window(const window& w);
/// Null once the window's widgets are gone (it is closing).
WebKitWebView* web_view(const window& w);
/// The page has laid itself out (and painted, or not yet): the window may be shown.
void page_ready(window& w, bool painted, const GdkRGBA* backdrop);

/// The web view of an open hidden view, or null.
WebKitWebView* hidden_web_view(const std::string& label);

}  // namespace fw::native
