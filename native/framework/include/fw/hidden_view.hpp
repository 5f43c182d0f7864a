// Hidden views: windows that are never shown, holding a remote page that gets
// nothing of the application's (no bridge object, no script-message handler,
// no application scheme, no storage of the main window). Main thread only.
#pragma once

#include <functional>
#include <string>

#include "fw/result.hpp"

namespace fw {

class app;

/// A navigation the view is about to make: the page's loads, its redirects,
/// its own navigations and those of its sub-frames.
struct navigation {
    std::string uri;
    bool redirect = false;
};

/// True lets the navigation go ahead; false refuses it.
using navigation_filter = std::function<bool(const navigation&)>;

struct hidden_view_options {
    std::string label;  // unique among hidden views
    std::string url;    // an absolute http(s) address
    std::string title;
    int width = 1280, height = 900;
    /// Runs at the start of every top-frame document, in its own script world.
    std::string init_script;
    /// The persistent network session (cookies, caches) the view uses, kept
    /// under the application's data and cache directories; views with the
    /// same name share it, and it is never the main window's.
    std::string session = "hidden";
    navigation_filter filter;
};

/// Opens a hidden view and starts loading its page. The window is realised
/// and given its size but never shown; hidden-page timer throttling is off;
/// script dialogs are answered, and new windows, permission requests,
/// authentication prompts and downloads are refused.
/// Errors: a label already open, a failure to create the view.
result<void> open_hidden_view(app& a, hidden_view_options options);

/// Asks the hidden view's window to close (as a user's close request would).
/// False when no hidden view has that label.
bool close_hidden_view(const std::string& label);

/// Whether a hidden view with that label is open.
bool hidden_view_open(const std::string& label);

}  // namespace fw
