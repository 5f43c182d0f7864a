// The actions behind the predefined menu items, on the GtkApplication.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

#include "fw/menu.hpp"

namespace fw {

struct standard_action_hooks {
    std::function<WebKitWebView*()> focused_view;  // the active window's view
    std::function<about_info()> about;
};

/// Adds app.about, app.quit, the edit actions and the window actions with
/// their shortcuts. Main thread; the hooks must outlive the application.
void install_standard_actions(GtkApplication* app, standard_action_hooks* hooks);

}  // namespace fw
