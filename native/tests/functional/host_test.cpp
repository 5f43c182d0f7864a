// What the page gets from the desktop: languages, the colour scheme (live),
// visibility, and local storage kept across runs.
#include "app_fixture.hpp"

namespace {

using test::json;
using test::run_js;

// A stand-in for the desktop's settings portal on the session bus.
class fake_portal {
public:
    explicit fake_portal(guint32 scheme) : scheme_(scheme) {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        static const char* xml =
            "<node><interface name='org.freedesktop.portal.Settings'>"
            "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method>"
            "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
            "</interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                GDBusMethodInvocation* inv, gpointer self) {
                auto* p = static_cast<fake_portal*>(self);
                g_dbus_method_invocation_return_value(
                    inv, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(p->scheme_))));
            },
            nullptr, nullptr, {}};
        reg_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", info_->interfaces[0], &vtable,
                                                 this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              +[](GDBusConnection*, const char*, gpointer self) {
                                                  static_cast<fake_portal*>(self)->owned_ = true;
                                              }, nullptr, this, nullptr);
        test::spin_until([&] { return owned_; }, 10);
    }
    ~fake_portal() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, reg_);
        g_dbus_node_info_unref(info_);
        g_object_unref(bus_);
    }
    void change(guint32 scheme) {
        scheme_ = scheme;
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(scheme)),
                                      nullptr);
    }
    bool owned_ = false;

private:
    guint32 scheme_;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint reg_ = 0, owner_ = 0;
};

TEST(Host, ColourSchemeFollowsTheDesktopLive) {
    fake_portal portal(1);  // prefer dark
    ASSERT_TRUE(portal.owned_);
    test::with_app([&](fw::app&, fw::window& w) {
        auto dark = [&] { return run_js(w, "return matchMedia('(prefers-color-scheme: dark)').matches;").value; };
        EXPECT_TRUE(test::spin_until([&] { return dark() == true; }, 10));
        run_js(w, "window.changes = []; matchMedia('(prefers-color-scheme: dark)').addEventListener('change', "
                  "(e) => changes.push(e.matches)); return 1;");
        portal.change(2);  // prefer light
        EXPECT_TRUE(test::spin_until([&] { return dark() == false; }, 10));
        test::spin_until([&] { return run_js(w, "return window.changes.length;").value == 1; }, 5);
        EXPECT_EQ(run_js(w, "return window.changes;").value, json::array({false}));
    });
}

TEST(Host, LanguagesVisibilityAndStorage) {
    test::with_app([](fw::app&, fw::window& w) {
        // The test environment's locale is en_GB.UTF-8.
        EXPECT_EQ(run_js(w, "return navigator.language;").value, "en-GB");
        EXPECT_EQ(run_js(w, "return new Intl.NumberFormat().resolvedOptions().locale;").value, "en-GB");

        run_js(w, "window.vis = []; document.addEventListener('visibilitychange', () => "
                  "vis.push(document.visibilityState)); localStorage.setItem('merovale-test-v1', '\"kept\"'); return 1;");
        gtk_widget_set_visible(GTK_WIDGET(w.gtk_window()), FALSE);
        test::spin_until([&] { return run_js(w, "return vis.length;").value == 1; }, 5);
        gtk_window_present(w.gtk_window());
        test::spin_until([&] { return run_js(w, "return vis.length;").value == 2; }, 5);
        EXPECT_EQ(run_js(w, "return vis;").value, (json{"hidden", "visible"}));
    });
    // A second run of the application finds what the first stored.
    test::with_app([](fw::app&, fw::window& w) {
        EXPECT_EQ(run_js(w, "return localStorage.getItem('merovale-test-v1');").value, "\"kept\"");
        run_js(w, "localStorage.removeItem('merovale-test-v1'); return 1;");
    });
}

}  // namespace
