// Menus as GMenu models and the actions of the predefined items.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "fw/menu.hpp"
#include "private/menu_model.hpp"
#include "private/menu_actions.hpp"

namespace fw {
namespace {

// A label with a GTK mnemonic underscore, and the action that activating the item triggers.
struct predefined_entry {
    predefined item;
    const char* text;
    const char* action;  // detailed action name
};

// separator has no row here, because build_menubar handles it before any lookup.
constexpr predefined_entry predefined_table[] = {
    {predefined::about, "_About", "app.about"},
    {predefined::quit, "_Quit", "app.quit"},
    {predefined::undo, "_Undo", "app.undo"},
    {predefined::redo, "_Redo", "app.redo"},
    {predefined::cut, "Cu_t", "app.cut"},
    {predefined::copy, "_Copy", "app.copy"},
    {predefined::paste, "_Paste", "app.paste"},
    {predefined::select_all, "Select _All", "app.select-all"},
    {predefined::minimize, "Mi_nimize", "app.minimize"},
    {predefined::maximize, "_Maximize", "app.toggle-maximize"},
    {predefined::close_window, "_Close Window", "app.close-window"},
};

// A linear search. It returns null for any predefined value without a row, and build_menubar skips
// such items.
const predefined_entry* entry_for(predefined p) {
    for (const auto& e : predefined_table)
        if (e.item == p) return &e;
    return nullptr;
}

// data is the standard_action_hooks pointer passed to install_standard_actions. With no
// focused_view hook, or with no view in focus, editing commands do nothing.
WebKitWebView* view_of(gpointer data) {
    auto* hooks = static_cast<standard_action_hooks*>(data);
    return hooks->focused_view ? hooks->focused_view() : nullptr;
}

void edit_command(gpointer data, const char* command) {
    if (auto* v = view_of(data)) webkit_web_view_execute_editing_command(v, command);
}

GtkWindow* active_window(gpointer app) { return gtk_application_get_active_window(GTK_APPLICATION(app)); }

// Fields left empty are not set on the dialog, though the program name always is. The null
// terminator means authors.size() > 1 exactly when there is at least one author. Credits that
// match the comments are skipped, so the same text is not shown twice.
void show_about(GSimpleAction*, GVariant*, gpointer data) {
    auto* hooks = static_cast<standard_action_hooks*>(data);
    about_info info = hooks->about ? hooks->about() : about_info{};
    auto* d = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
    gtk_about_dialog_set_program_name(d, info.name.c_str());
    if (!info.version.empty()) gtk_about_dialog_set_version(d, info.version.c_str());
    if (!info.comments.empty()) gtk_about_dialog_set_comments(d, info.comments.c_str());
    if (!info.copyright.empty()) gtk_about_dialog_set_copyright(d, info.copyright.c_str());
    if (!info.license.empty()) gtk_about_dialog_set_license(d, info.license.c_str());
    if (!info.website.empty()) gtk_about_dialog_set_website(d, info.website.c_str());
    if (!info.website_label.empty()) gtk_about_dialog_set_website_label(d, info.website_label.c_str());
    std::vector<const char*> authors;
    for (const auto& a : info.authors) authors.push_back(a.c_str());
    authors.push_back(nullptr);
    if (authors.size() > 1) gtk_about_dialog_set_authors(d, authors.data());
    // GTK's panel has no free credits text; it goes in as a credits section.
    if (!info.credits.empty() && info.credits != info.comments) {
        const char* people[] = {info.credits.c_str(), nullptr};
        gtk_about_dialog_add_credit_section(d, "Credits", people);
    }
    if (const char* icon = gtk_window_get_default_icon_name()) gtk_about_dialog_set_logo_icon_name(d, icon);
    gtk_window_set_modal(GTK_WINDOW(d), TRUE);
    // Closing destroys the dialog rather than hiding it, so each About request builds a fresh one.
    gtk_window_set_hide_on_close(GTK_WINDOW(d), FALSE);
    if (auto* parent = active_window(g_application_get_default())) gtk_window_set_transient_for(GTK_WINDOW(d), parent);
    gtk_window_present(GTK_WINDOW(d));
}

}  // namespace

// Each submenu becomes a GMenu of sections. A separator closes the current section, and empty
// sections are dropped, so leading or repeated separators add nothing. A missing title, a custom
// item with an empty or non-UTF-8 id, or non-UTF-8 text fails the whole bar. Custom items carry
// their id as the string target of their action.
result<gptr<GMenuModel>> build_menubar(const std::vector<submenu>& menus) {
    auto bar = gptr<GMenu>::adopt(g_menu_new());
    for (const auto& m : menus) {
        if (m.title.empty()) return make_error(errc::invalid_argument, "a submenu needs a title");
        auto sub = gptr<GMenu>::adopt(g_menu_new());
        auto section = gptr<GMenu>::adopt(g_menu_new());
        auto close_section = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
                g_menu_append_section(sub.get(), nullptr, G_MENU_MODEL(section.get()));
            // A fresh GMenu replaces the one just appended, so later items never land in a section
            // that is already inside the submenu.
            section = gptr<GMenu>::adopt(g_menu_new());
        };
        for (const auto& item : m.items) {
            if (const auto* p = std::get_if<predefined>(&item)) {
                if (*p == predefined::separator) { close_section(); continue; }
                const auto* e = entry_for(*p);
                if (!e) continue;
                g_menu_append(section.get(), e->text, e->action);
            } else {
                const auto& c = std::get<custom_item>(item);
                if (c.id.empty() || !g_utf8_validate(c.id.c_str(), -1, nullptr) ||
                    !g_utf8_validate(c.text.c_str(), -1, nullptr))
                    return make_error(errc::invalid_argument, "invalid menu item id: " + c.id);
                auto mi = gptr<GMenuItem>::adopt(g_menu_item_new(c.text.c_str(), nullptr));
                // Disabled items name an action that does not exist, so GTK greys them.
                g_menu_item_set_action_and_target_value(mi.get(), c.enabled ? "app.menu-item" : "app.menu-item-disabled",
                                                        g_variant_new_string(c.id.c_str()));
                g_menu_append_item(section.get(), mi.get());
            }
        }
        // Flushes the last open section of the submenu.
        close_section();
        g_menu_append_submenu(bar.get(), m.title.c_str(), G_MENU_MODEL(sub.get()));
    }
    // release hands bar's reference to the new holder, viewed through its GMenuModel base.
    return gptr<GMenuModel>::adopt(G_MENU_MODEL(bar.release()));
}

// Three submenus: one titled with product_name, then Edit and Window.
std::vector<submenu> default_menus(const std::string& product_name) {
    using p = predefined;
    return {
        {product_name, {p::about, p::separator, p::quit}},
        {"Edit", {p::undo, p::redo, p::separator, p::cut, p::copy, p::paste, p::select_all}},
        {"Window", {p::minimize, p::maximize, p::separator, p::close_window}},
    };
}

// Adds the app.* actions that predefined_table names and binds their keyboard shortcuts. hooks is
// the user data of every action, so it must stay valid for as long as the actions can fire.
void install_standard_actions(GtkApplication* app, standard_action_hooks* hooks) {
    // Built once. Lambdas without captures convert to the plain function pointers that
    // GActionEntry needs.
    static const GActionEntry entries[] = {
        {"about", show_about, nullptr, nullptr, nullptr, {}},
        {"quit", [](GSimpleAction*, GVariant*, gpointer) { g_application_quit(g_application_get_default()); }, nullptr,
         nullptr, nullptr, {}},
        {"undo", [](GSimpleAction*, GVariant*, gpointer d) { edit_command(d, WEBKIT_EDITING_COMMAND_UNDO); }, nullptr,
         nullptr, nullptr, {}},
        {"redo", [](GSimpleAction*, GVariant*, gpointer d) { edit_command(d, WEBKIT_EDITING_COMMAND_REDO); }, nullptr,
         nullptr, nullptr, {}},
        {"cut", [](GSimpleAction*, GVariant*, gpointer d) { edit_command(d, WEBKIT_EDITING_COMMAND_CUT); }, nullptr,
         nullptr, nullptr, {}},
        {"copy", [](GSimpleAction*, GVariant*, gpointer d) { edit_command(d, WEBKIT_EDITING_COMMAND_COPY); }, nullptr,
         nullptr, nullptr, {}},
        {"paste", [](GSimpleAction*, GVariant*, gpointer d) { edit_command(d, WEBKIT_EDITING_COMMAND_PASTE); }, nullptr,
         nullptr, nullptr, {}},
        {"select-all",
         [](GSimpleAction*, GVariant*, gpointer d) { edit_command(d, WEBKIT_EDITING_COMMAND_SELECT_ALL); }, nullptr,
         nullptr, nullptr, {}},
        {"minimize",
         [](GSimpleAction*, GVariant*, gpointer) {
             if (auto* w = active_window(g_application_get_default())) gtk_window_minimize(w);
         },
         nullptr, nullptr, nullptr, {}},
        {"toggle-maximize",
         [](GSimpleAction*, GVariant*, gpointer) {
             auto* w = active_window(g_application_get_default());
             if (!w) return;
             // Toggles the window: a maximized window is restored, and any other is maximized.
             if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
             else gtk_window_maximize(w);
         },
         nullptr, nullptr, nullptr, {}},
        {"close-window",
         [](GSimpleAction*, GVariant*, gpointer) {
             if (auto* w = active_window(g_application_get_default())) gtk_window_close(w);
         },
         nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(app), entries, G_N_ELEMENTS(entries), hooks);

    // keys is a null-terminated list with room for two shortcuts and the terminator.
    struct accel { const char* action; const char* keys[3]; };
    // about and toggle-maximize get no shortcut.
    static const accel accels[] = {
        {"app.quit", {"<Primary>q", nullptr}},
        {"app.undo", {"<Primary>z", nullptr}},
        {"app.redo", {"<Primary><Shift>z", nullptr}},
        {"app.cut", {"<Primary>x", nullptr}},
        {"app.copy", {"<Primary>c", nullptr}},
        {"app.paste", {"<Primary>v", nullptr}},
        {"app.select-all", {"<Primary>a", nullptr}},
        {"app.minimize", {"<Primary>m", nullptr}},
        {"app.close-window", {"<Primary>w", nullptr}},
    };
    // Setting accelerators replaces any earlier ones for the same action.
    for (const auto& a : accels) gtk_application_set_accels_for_action(app, a.action, a.keys);
}

}  // namespace fw
