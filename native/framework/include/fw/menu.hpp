// Application menus as data: the platform's predefined items (with their own
// actions and shortcuts) and items of the application's own.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "fw/result.hpp"

namespace fw {

/// The about panel's record. Empty fields are left out of the panel.
struct about_info {
    std::string name;
    std::string version;
    std::string short_version;
    std::vector<std::string> authors;
    std::string comments;
    std::string copyright;
    std::string license;
    std::string website;
    std::string website_label;
    std::string credits;
};

/// Items every desktop menu knows, each with its own action and shortcut.
enum class predefined {
    about, separator, quit,
    undo, redo, cut, copy, paste, select_all,
    minimize, maximize, close_window,
};

/// An item of the application's own: clicking it passes `id` to the
/// application's menu listeners.
struct custom_item {
    std::string id;
    std::string text;
    bool enabled = true;
    /// Its keyboard shortcut in GTK's accelerator syntax ("F1"); empty: none.
    std::string accel;
};

using menu_item = std::variant<predefined, custom_item>;

struct submenu {
    std::string title;
    std::vector<menu_item> items;
};

/// The menu the framework installs until the application sets its own: the
/// application submenu (about, quit), Edit and Window.
std::vector<submenu> default_menus(const std::string& product_name);

}  // namespace fw
