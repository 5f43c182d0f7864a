// The application menu: its submenus as data, the about panel's record, and
// the Help item's event to the page.
#include "fw/menu.hpp"
#include "merovale/app.hpp"

namespace merovale {

constexpr const char* help_item_id = "orvanta-help";
constexpr const char* help_event = "merovale://menu-help";
constexpr const char* local_only = "All data added is held locally. Nothing is uploaded.";

fw::result<void> build_app_menu(fw::app& app) {
    const std::string& product = app.context().package.product_name;
    fw::about_info about;
    about.name = product;
    about.version = app.context().package.version;
    about.authors = {"TBLY"};
    about.comments = local_only;
    about.copyright = "© 2026 TBLY";
    about.credits = local_only;

    using p = fw::predefined;
    const std::vector<fw::submenu> menus = {
        {product, {p::about, p::separator, p::quit}},
        {"Edit", {p::undo, p::redo, p::separator, p::cut, p::copy, p::paste, p::select_all}},
        {"Window", {p::minimize, p::maximize, p::separator, p::close_window}},
        // F1, as in every GNOME application.
        {"Help", {fw::custom_item{help_item_id, product + " Help", true, "F1"}}},
    };
    // Installing is the last step: nothing partial is ever shown.
    if (auto r = app.set_app_menu(menus); !r) return r;
    app.set_about(std::move(about));
    return {};
}

void handle_menu_event(fw::app& app, const std::string& item_id) {
    if (item_id != help_item_id) return;
    if (!fw::valid_event_name(help_event)) return;
    (void)app.emit(help_event, nullptr);
    // The overlay closes with Escape: the keys must go to the page, not to the menu's button.
    for (auto* w : app.windows()) w->focus_page();
}

}  // namespace merovale
