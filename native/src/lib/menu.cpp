#include <gtk/gtk.h>

#include "fw/gobject.hpp"
#include "merovale/app.hpp"

namespace merovale {

constexpr const char* help_item_id = "orvanta-help";
constexpr const char* help_event = "merovale://menu-help";

fw::result<void> build_app_menu(fw::app& app) {
    auto bar = fw::gptr<GMenu>::adopt(g_menu_new());
    auto help = fw::gptr<GMenu>::adopt(g_menu_new());
    auto item = fw::gptr<GMenuItem>::adopt(g_menu_item_new("Orvanta UK Help", nullptr));
    g_menu_item_set_action_and_target_value(item.get(), "app.menu-item", g_variant_new_string(help_item_id));
    g_menu_append_item(help.get(), item.get());
    g_menu_append_submenu(bar.get(), "Help", G_MENU_MODEL(help.get()));
    gtk_application_set_menubar(app.gtk_app(), G_MENU_MODEL(bar.get()));
    return {};
}

void handle_menu_event(fw::app& app, const std::string& item_id) {
    if (item_id != help_item_id) return;
    (void)app.emit(help_event, nullptr);
}

}  // namespace merovale
