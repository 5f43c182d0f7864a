// The application menu: the framework's default until the set-up hook, then
// the application's four submenus with the Help item and the about panel.
#include "app_fixture.hpp"

namespace {

using test::json;

// The menubar as text: "Title: label=action(target), ..." per submenu.
std::vector<std::string> describe(GMenuModel* bar) {
    // Each top-level item becomes one string: its label and a colon, then " |" for each section
    // link of its submenu and " label=action" for each item in that section, with "(target)" added
    // when the item has a target. For example, a submenu with two sections holding About and Quit
    // gives "Title: | _About=app.about | _Quit=app.quit". A null bar gives an empty vector.
    std::vector<std::string> out;
    for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
        fw::gchar_ptr title;
        g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s", &title);
        std::string line = std::string(title.get()) + ":";
        // The link is a new reference, so it is adopted and released at scope end. An item with no
        // submenu leaves the line as just "Title:".
        auto sub = fw::gptr<GMenuModel>::adopt(g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU));
        for (int s = 0; sub && s < g_menu_model_get_n_items(sub.get()); ++s) {
            // Items are read only through section links. A submenu entry that is not a section
            // still adds " |" but no items, because `section` is null.
            auto section = fw::gptr<GMenuModel>::adopt(g_menu_model_get_item_link(sub.get(), s, G_MENU_LINK_SECTION));
            line += " |";
            for (int k = 0; section && k < g_menu_model_get_n_items(section.get()); ++k) {
                fw::gchar_ptr label, action;
                g_menu_model_get_item_attribute(section.get(), k, G_MENU_ATTRIBUTE_LABEL, "s", &label);
                g_menu_model_get_item_attribute(section.get(), k, G_MENU_ATTRIBUTE_ACTION, "s", &action);
                line += " " + std::string(label.get()) + "=" + action.get();
                // With a null expected type, any target variant is returned as a new reference, or
                // null when the item has none. It is read as a string and then unreffed.
                if (auto* target = g_menu_model_get_item_attribute_value(section.get(), k, G_MENU_ATTRIBUTE_TARGET, nullptr)) {
                    line += "(" + std::string(g_variant_get_string(target, nullptr)) + ")";
                    g_variant_unref(target);
                }
            }
        }
        out.push_back(line);
    }
    return out;
}

// Searches depth first in child order, testing `w` itself first, and returns the first menu button
// found, or null.
GtkWidget* find_menu_button(GtkWidget* w) {
    if (GTK_IS_MENU_BUTTON(w)) return w;
    for (auto* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (auto* found = find_menu_button(c)) return found;
    return nullptr;
}

// Chooses About and waits for its panel; null when none opens.
GtkAboutDialog* open_about(fw::app& a) {
    g_action_group_activate_action(G_ACTION_GROUP(fw::native::gtk_app(a)), "about", nullptr);
    GtkAboutDialog* about = nullptr;
    // Polls the toplevels, keeping the last about dialog seen. Each item from the list model is a
    // new reference and is unreffed at once, so the pointer kept is borrowed from the toplevel
    // list.
    test::spin_until([&] {
        auto* tops = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
            auto* t = static_cast<GObject*>(g_list_model_get_item(tops, i));
            if (GTK_IS_ABOUT_DIALOG(t)) about = GTK_ABOUT_DIALOG(t);
            g_object_unref(t);
        }
        return about != nullptr;
    }, 5);
    return about;
}

TEST(Menu, DefaultMenuHasNoHelp) {
    test::app_options o;
    // With the set-up hook off, the menubar is the framework's default: three submenus, none of
    // them Help.
    o.setup = false;
    test::with_app([](fw::app& a, fw::window&) {
        auto lines = describe(gtk_application_get_menubar(fw::native::gtk_app(a)));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Orvanta UK: | _About=app.about | _Quit=app.quit");
        for (auto& l : lines) EXPECT_EQ(l.find("Help"), std::string::npos) << l;
    }, o);
}

TEST(Menu, ApplicationMenuWithHelpAndAbout) {
    test::app_options o;
    // The version is set in the context before the application is built, so the about panel must
    // report "9.8.7" rather than the manifest's version.
    o.adjust = [](fw::app_context& ctx) { ctx.package.version = "9.8.7"; };
    test::with_app([](fw::app& a, fw::window& w) {
        auto* bar = gtk_application_get_menubar(fw::native::gtk_app(a));
        auto lines = describe(bar);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Orvanta UK: | _About=app.about | _Quit=app.quit");
        EXPECT_EQ(lines[1], "Edit: | _Undo=app.undo _Redo=app.redo | Cu_t=app.cut _Copy=app.copy _Paste=app.paste "
                            "Select _All=app.select-all");
        EXPECT_EQ(lines[2], "Window: | Mi_nimize=app.minimize _Maximize=app.toggle-maximize | _Close Window=app.close-window");
        // Help is a single item on the parameterised `app.menu-item` action, told apart by its
        // string target.
        EXPECT_EQ(lines[3], "Help: | Orvanta UK Help=app.menu-item(orvanta-help)");

        // The title strip's button shows the same menu; no bar inside the window.
        auto* button = find_menu_button(GTK_WIDGET(fw::native::gtk_window(w)));
        ASSERT_NE(button, nullptr);
        // Pointer equality: the button must hold the very model the application uses as its
        // menubar.
        EXPECT_EQ(gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(button)), bar);
        EXPECT_FALSE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(fw::native::gtk_window(w))));

        // The result is a NULL-terminated array that the caller owns, so it is freed with
        // g_strfreev after the check.
        auto** quit = gtk_application_get_accels_for_action(fw::native::gtk_app(a), "app.quit");
        ASSERT_TRUE(quit && quit[0]);
        EXPECT_STREQ(quit[0], "<Control>q");
        g_strfreev(quit);

        GtkAboutDialog* about = open_about(a);
        ASSERT_NE(about, nullptr);
        EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Orvanta UK");
        EXPECT_STREQ(gtk_about_dialog_get_version(about), "9.8.7");
        EXPECT_STREQ(gtk_about_dialog_get_comments(about), "All data added is held locally. Nothing is uploaded.");
        EXPECT_STREQ(gtk_about_dialog_get_authors(about)[0], "TBLY");
        gtk_window_destroy(GTK_WINDOW(about));
    }, o);
}

// The framework and the menu write no product name of their own: every place
// the menu names the product takes it from the application's context.
TEST(Menu, NamesTheProductOfTheContext) {
    test::app_options o;
    // Changing only the product name must change the first submenu's title, the Help label and the
    // about panel's program name together.
    o.adjust = [](fw::app_context& ctx) { ctx.package.product_name = "Sample Product"; };
    test::with_app([](fw::app& a, fw::window&) {
        auto lines = describe(gtk_application_get_menubar(fw::native::gtk_app(a)));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Sample Product: | _About=app.about | _Quit=app.quit");
        EXPECT_EQ(lines[3], "Help: | Sample Product Help=app.menu-item(orvanta-help)");
        GtkAboutDialog* about = open_about(a);
        ASSERT_NE(about, nullptr);
        EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Sample Product");
        gtk_window_destroy(GTK_WINDOW(about));
    }, o);
}

// GNOME's Help key, and Help chosen from the button's menu leaves the keys
// with the page (whose overlay closes with Escape), not with the button.
TEST(Menu, HelpByF1AndTheFocusGoesToThePage) {
    test::with_app([](fw::app& a, fw::window& w) {
        // The detailed name "action::target" asks for the accelerator bound to `menu-item` with
        // exactly this string target.
        auto** help = gtk_application_get_accels_for_action(fw::native::gtk_app(a), "app.menu-item::orvanta-help");
        ASSERT_TRUE(help && help[0]);
        EXPECT_STREQ(help[0], "F1");
        g_strfreev(help);

        auto* window = fw::native::gtk_window(w);
        auto* view = GTK_WIDGET(fw::native::web_view(w));
        auto* button = find_menu_button(GTK_WIDGET(window));
        ASSERT_NE(button, nullptr);
        gtk_window_present(window);
        // The button must be mapped before focus is grabbed, since the grab is asserted to
        // succeed.
        ASSERT_TRUE(test::spin_until([&] { return gtk_widget_get_mapped(button); }, 10));
        ASSERT_TRUE(gtk_widget_grab_focus(button));
        ASSERT_FALSE(gtk_widget_is_focus(view));
        // This uses the same action and target that F1 is bound to; the new string variant is
        // floating, so the call consumes it.
        g_action_group_activate_action(G_ACTION_GROUP(fw::native::gtk_app(a)), "menu-item", g_variant_new_string("orvanta-help"));
        EXPECT_TRUE(test::spin_until([&] { return gtk_widget_is_focus(view); }, 5));
    });
}

TEST(Menu, TheMenuButtonIsNamedForScreenReaders) {
    test::with_app([](fw::app&, fw::window& w) {
        auto* button = find_menu_button(GTK_WIDGET(fw::native::gtk_window(w)));
        ASSERT_NE(button, nullptr);
        // The check returns null when the label matches; otherwise it returns an allocated
        // message, which gchar_ptr frees and the failure prints.
        fw::gchar_ptr wrong(gtk_test_accessible_check_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, "Main Menu"));
        EXPECT_EQ(wrong.get(), nullptr) << wrong.get();
    });
}

}  // namespace
