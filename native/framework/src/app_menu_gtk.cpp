// The application menu: the menubar model and the menu button in each
// window's title strip, both showing the one model installed last.
#include "private/app_gtk.hpp"
#include "private/menu_model.hpp"

namespace fw::gtk {

WebKitWebView* app_impl::focused_view() const {
    auto* active = gtk_application_get_active_window(gapp_.get());
    for (auto& w : windows_)
        if (w->gtk_window() == active) return w->web_view();
    return windows_.empty() ? nullptr : windows_.front()->web_view();
}

void app_impl::add_menu_button(window_impl& w) {
    if (!menu_) return;
    auto* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), menu_.get());
    gtk_widget_set_tooltip_text(button, "Main Menu");
    // Without it a screen reader calls the button by its class name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, "Main Menu", -1);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "fw-menu-button");
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    auto held = gptr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(button)));
    if (w.add_title_widget(button)) menu_buttons_.push_back(std::move(held));
}

result<void> app_impl::set_app_menu(const std::vector<submenu>& menus) {
    // Built whole before anything is replaced: nothing partial is ever shown.
    auto bar = build_menubar(menus);
    if (!bar) return bar.err();
    if (auto r = install_menu(bar->get()); !r) return r;
    // Items of the application's own share one action, told apart by their id.
    for (const auto& m : menus)
        for (const auto& item : m.items)
            if (const auto* c = std::get_if<custom_item>(&item)) {
                const char* keys[] = {c->accel.empty() ? nullptr : c->accel.c_str(), nullptr};
                gtk_application_set_accels_for_action(gapp_.get(), ("app.menu-item::" + c->id).c_str(), keys);
            }
    return {};
}

result<void> app_impl::install_menu(GMenuModel* menu) {
    if (!menu) return make_error(errc::invalid_argument, "no menu given");
    // The previous model goes as soon as nothing shows it any more.
    menu_ = gptr<GMenuModel>::ref(menu);
    gtk_application_set_menubar(gapp_.get(), menu);
    for (auto& b : menu_buttons_) gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(b.get()), menu);
    if (menu_buttons_.empty())
        for (auto& w : windows_) add_menu_button(*w);
    return {};
}

}  // namespace fw::gtk
