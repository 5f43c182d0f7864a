// What the page gets from the desktop: languages, the colour scheme (live),
// visibility, and local storage kept across runs.
#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "app_fixture.hpp"

namespace {

using test::json;
using test::run_js;

// True in the page that comes up after a lost one: the old page's `__old`
// marker is gone, the bridge is back and the dashboard has drawn.
const char* const new_page_js =
    "window.__old === undefined && !!window.merovaleBridge && "
    "document.getElementById('root').childElementCount > 0";

bool page_came_back(fw::window& w) {
    auto r = run_js(w, std::string("return ") + new_page_js + ";", 5);
    return r.ok && r.value == true;
}

// The plain page the host shows when the page's process is lost again at once.
bool page_stopped(fw::window& w) {
    auto r = run_js(w, "return document.title;", 5);
    return r.ok && r.value == "The page stopped";
}

// A stand-in for the desktop's settings portal on the session bus. It runs on
// a thread and connection of its own, so it answers while the application's
// loop is busy starting.
class fake_portal {
public:
    explicit fake_portal(guint32 scheme) : scheme_(scheme) {
        thread_ = std::thread([this] { serve(); });
        std::unique_lock l(m_);
        cv_.wait_for(l, std::chrono::seconds(10), [this] { return ready_; });
    }
    ~fake_portal() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    void change(guint32 scheme) {
        scheme_ = scheme;
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(scheme)),
                                      nullptr);
    }
    bool owned() const { return owned_; }

private:
    void serve() {
        auto* ctx = g_main_context_new();
        g_main_context_push_thread_default(ctx);
        loop_ = g_main_loop_new(ctx, FALSE);
        fw::gchar_ptr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        bus_ = g_dbus_connection_new_for_address_sync(
            address.get(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        static const char* xml =
            "<node><interface name='org.freedesktop.portal.Settings'>"
            "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method>"
            "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
            "</interface></node>";
        auto* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                GDBusMethodInvocation* inv, gpointer self) {
                auto* p = static_cast<fake_portal*>(self);
                g_dbus_method_invocation_return_value(
                    inv, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(p->scheme_))));
            },
            nullptr, nullptr, {}};
        guint reg = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", info->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
        GError* e = nullptr;
        GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &e);
        if (r) {
            guint32 code = 0;
            g_variant_get(r, "(u)", &code);
            owned_ = code == 1;
            g_variant_unref(r);
        }
        if (e) g_error_free(e);
        {
            std::lock_guard l(m_);
            ready_ = true;
        }
        cv_.notify_all();
        g_main_loop_run(loop_);
        g_dbus_connection_unregister_object(bus_, reg);
        g_dbus_node_info_unref(info);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(ctx);
        g_main_context_unref(ctx);
    }

    std::atomic<guint32> scheme_;
    std::atomic<bool> owned_{false};
    GDBusConnection* bus_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool ready_ = false;
};

TEST(Host, ColourSchemeFollowsTheDesktopLive) {
    test::private_bus bus;
    fake_portal portal(1);  // prefer dark
    ASSERT_TRUE(portal.owned());
    test::with_app([&](fw::app&, fw::window& w) {
        auto dark = [&] { return run_js(w, "return matchMedia('(prefers-color-scheme: dark)').matches;").value; };
        EXPECT_TRUE(test::spin_until([&] { return dark() == true; }, 30));
        // `matches` reads a new preference at once; the change event comes with
        // a later rendering update, so the check waits on the event itself.
        run_js(w, "window.scheme = matchMedia('(prefers-color-scheme: dark)'); window.changes = []; "
                  "window.changed = new Promise((r) => scheme.addEventListener('change', (e) => { "
                  "changes.push(e.matches); r(); })); return 1;");
        portal.change(2);  // prefer light
        auto changed = run_js(w, "await window.changed; return window.changes;");
        ASSERT_TRUE(changed.ok) << changed.error;
        EXPECT_EQ(changed.value, json::array({false}));
        // Two more rendering updates: a second event would have come with them.
        run_js(w, "for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r)); return 1;");
        EXPECT_EQ(run_js(w, "return window.changes;").value, json::array({false}));
        EXPECT_EQ(dark(), false);
    });
}

TEST(Host, LanguagesVisibilityAndStorage) {
    test::with_app([](fw::app&, fw::window& w) {
        // The test environment's locale is en_GB.UTF-8.
        EXPECT_EQ(run_js(w, "return navigator.language;").value, "en-GB");
        EXPECT_EQ(run_js(w, "return new Intl.NumberFormat().resolvedOptions().locale;").value, "en-GB");

        // The window is held hidden at the start until its page has fitted it.
        ASSERT_TRUE(test::spin_until([&] { return run_js(w, "return document.visibilityState;").value == "visible"; }, 10));
        run_js(w, "window.vis = []; document.addEventListener('visibilitychange', () => "
                  "vis.push(document.visibilityState)); localStorage.setItem('merovale-test-v1', '\"kept\"'); return 1;");
        gtk_widget_set_visible(GTK_WIDGET(fw::native::gtk_window(w)), FALSE);
        test::spin_until([&] { return run_js(w, "return vis.length;").value == 1; }, 5);
        gtk_window_present(fw::native::gtk_window(w));
        test::spin_until([&] { return run_js(w, "return vis.length;").value == 2; }, 5);
        EXPECT_EQ(run_js(w, "return vis;").value, (json{"hidden", "visible"}));
    });
    // A second run of the application finds what the first stored.
    test::with_app([](fw::app&, fw::window& w) {
        EXPECT_EQ(run_js(w, "return localStorage.getItem('merovale-test-v1');").value, "\"kept\"");
        run_js(w, "localStorage.removeItem('merovale-test-v1'); return 1;");
    });
}

// Kills (SIGKILL) the WebKit web processes that descend from this process
// (they may sit under a launcher of WebKit's own); how many it killed.
int kill_web_processes() {
    std::map<int, std::pair<int, std::string>> procs;  // pid: parent, name
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        gchar* stat = nullptr;
        if (!g_file_get_contents(("/proc/" + pid + "/stat").c_str(), &stat, nullptr, nullptr)) continue;
        std::string text = stat;
        g_free(stat);
        // "pid (name) state ppid ...": the name may hold blanks, so read after ')'.
        auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        procs[std::stoi(pid)] = {ppid, text.substr(open + 1, close - open - 1)};
    }
    closedir(proc);
    const int me = getpid();
    int killed = 0;
    for (const auto& [pid, info] : procs) {
        if (info.second.rfind("WebKitWebProces", 0) != 0) continue;
        int up = info.first;
        for (int hops = 0; up > 1 && up != me && hops < 16; ++hops) up = procs.count(up) ? procs[up].first : 0;
        if (up == me) {
            kill(pid, SIGKILL);
            ++killed;
        }
    }
    return killed;
}

TEST(Host, APageWhoseProcessDiesComesBackWithItsStorage) {
    test::with_app([](fw::app&, fw::window& w) {
        auto set = run_js(w, "localStorage.setItem('merovale-crash-v1', '\"kept\"'); window.__old = 1; return 1;");
        ASSERT_TRUE(set.ok) << set.error;
        ASSERT_GT(kill_web_processes(), 0);
        // A new page: the old one's globals are gone, its storage is not.
        ASSERT_TRUE(test::spin_until([&] { return page_came_back(w); }, 60));
        // Dying again at once: a plain page says so, and the window stays.
        ASSERT_GT(kill_web_processes(), 0);
        ASSERT_TRUE(test::spin_until([&] { return page_stopped(w); }, 60));
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(fw::native::gtk_window(w))));
        EXPECT_EQ(run_js(w, "return window.merovaleBridge === undefined;").value, true);
    });
    // The storage survived both losses, and a page that comes back answers.
    test::with_app([](fw::app&, fw::window& w) {
        EXPECT_EQ(run_js(w, "window.__old = 1; return localStorage.getItem('merovale-crash-v1');").value, "\"kept\"");
        ASSERT_GT(kill_web_processes(), 0);
        ASSERT_TRUE(test::spin_until([&] { return page_came_back(w); }, 60));
        EXPECT_EQ(run_js(w, "return localStorage.getItem('merovale-crash-v1');").value, "\"kept\"");
        EXPECT_TRUE(run_js(w, "return await window.merovaleBridge.invoke('event.emit', {event: 'x'});").ok);
        run_js(w, "localStorage.removeItem('merovale-crash-v1'); return 1;");
    });
}

// A script stuck in a loop: WebKit says the page no longer answers, the host
// ends its process, and the page comes back with its storage; stuck again at
// once, it ends on the plain page.
TEST(Host, APageThatStopsAnsweringIsEndedAndComesBack) {
    test::with_app([](fw::app&, fw::window& w) {
        auto* view = fw::native::web_view(w);
        int ended_by_host = 0;
        auto gone = fw::connect(view, "web-process-terminated", [&ended_by_host](WebKitWebView*, WebKitWebProcessTerminationReason why) {
            if (why == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) ++ended_by_host;
        });
        auto set = run_js(w, "localStorage.setItem('merovale-hang-v1', '\"kept\"'); window.__old = 1; "
                             "setTimeout(() => { for (;;) {} }, 50); return 1;");
        ASSERT_TRUE(set.ok) << set.error;
        ASSERT_TRUE(test::spin_until([&] { return ended_by_host == 1; }, 120));
        auto fresh = [&] {
            auto r = run_js(w, std::string("return ") + new_page_js + " && localStorage.getItem('merovale-hang-v1');", 5);
            return r.ok && r.value == "\"kept\"";
        };
        ASSERT_TRUE(test::spin_until(fresh, 60));

        ASSERT_TRUE(run_js(w, "setTimeout(() => { for (;;) {} }, 50); return 1;").ok);
        ASSERT_TRUE(test::spin_until([&] { return ended_by_host == 2; }, 120));
        ASSERT_TRUE(test::spin_until([&] { return page_stopped(w); }, 60));
        run_js(w, "localStorage.removeItem('merovale-hang-v1'); return 1;");
    });
}

}  // namespace

// GTK's own parts (the frame without a compositor, the window buttons, the
// menu's popover) are drawn in the theme the page shows, live, while the
// page's colour scheme stays the desktop's: a light desktop under a dark page
// and the other way round. A page with no theme colour leaves GTK's choice.
TEST(Host, GtkDrawsItsOwnPartsInThePagesTheme) {
    test::private_bus bus;
    fake_portal portal(2);  // prefer light
    ASSERT_TRUE(portal.owned());
    test::with_app([&](fw::app&, fw::window& w) {
        auto* window = GTK_WIDGET(fw::native::gtk_window(w));
        // The theme's window colour, as the window's style resolves it now.
        auto gtk_dark = [&] {
            GdkRGBA c{};
            auto* style = gtk_widget_get_style_context(window);
            if (!gtk_style_context_lookup_color(style, "theme_bg_color", &c)) return std::string("none");
            return std::string(0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue < 0.5 ? "dark" : "light");
        };
        auto page_scheme = [&] {
            return run_js(w, "return matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';").value;
        };
        auto set_theme_colour = [&](const std::string& colour) {
            run_js(w, "let m = document.querySelector('meta[name=theme-color]');"
                      "if (!m) { m = document.createElement('meta'); m.name = 'theme-color'; document.head.append(m); }"
                      "m.content = '" + colour + "'; return 1;");
        };
        // The page starts dark (its default), on a light desktop.
        EXPECT_TRUE(test::spin_until([&] { return gtk_dark() == "dark"; }, 30)) << gtk_dark();
        EXPECT_EQ(page_scheme(), "light");

        struct { const char* colour; const char* shown; } cases[] = {
            {"rgb(250 250 250 / 0)", "light"},  // light and translucent: the alpha says nothing of the theme
            {"rgb(15 15 15 / 0)", "dark"},
            {"rgb(250 250 250)", "light"},
        };
        for (const auto& c : cases) {
            set_theme_colour(c.colour);
            EXPECT_TRUE(test::spin_until([&] { return gtk_dark() == c.shown; }, 10)) << c.colour << ": " << gtk_dark();
        }
        // The page's own choice, as the settings panel makes it: light, then the desktop's.
        auto choose = [&](const std::string& theme) {
            run_js(w, "localStorage.setItem('merovale.appearance.theme', '" + theme +
                          "'); window.dispatchEvent(new Event('focus')); return 1;");
        };
        choose("light");
        EXPECT_TRUE(test::spin_until([&] { return gtk_dark() == "light"; }, 10)) << gtk_dark();
        // The desktop turns dark under the light page: the page hears it, GTK keeps the page's theme.
        portal.change(1);
        EXPECT_TRUE(test::spin_until([&] { return page_scheme() == "dark"; }, 10));
        EXPECT_EQ(gtk_dark(), "light");
        choose("system");
        EXPECT_TRUE(test::spin_until([&] { return gtk_dark() == "dark"; }, 10)) << gtk_dark();
        choose("light");
        EXPECT_TRUE(test::spin_until([&] { return gtk_dark() == "light"; }, 10)) << gtk_dark();
        // Without a theme colour GTK follows the desktop again.
        run_js(w, "document.querySelector('meta[name=theme-color]').remove(); "
                  "localStorage.removeItem('merovale.appearance.theme'); return 1;");
        EXPECT_TRUE(test::spin_until([&] { return gtk_dark() == "dark"; }, 10)) << gtk_dark();
    });
}

// The transparent window's view draws the page's theme colour, alpha
// included, where the page has not painted yet.
TEST(Host, TheViewDrawsThePagesThemeColourBehindThePage) {
    test::with_app([](fw::app&, fw::window& w) {
        auto* view = fw::native::web_view(w);
        auto background = [&] {
            GdkRGBA c{};
            webkit_web_view_get_background_color(view, &c);
            return c;
        };
        auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
        // The page's own: the dark theme, drawn solid on a display that does not composite.
        EXPECT_TRUE(test::spin_until([&] {
            auto now = background();
            return near(now.red, 15 / 255.0) && near(now.green, 15 / 255.0) && near(now.blue, 15 / 255.0) &&
                   near(now.alpha, 1);
        }, 30));
        struct { const char* colour; double r, g, b, a; } cases[] = {
            {"rgb(250 250 250 / 0.4)", 250 / 255.0, 250 / 255.0, 250 / 255.0, 0.4},
            {"#0f0f0f", 15 / 255.0, 15 / 255.0, 15 / 255.0, 1},
        };
        for (const auto& c : cases) {
            run_js(w, std::string("let m = document.querySelector('meta[name=theme-color]');"
                                  "if (!m) { m = document.createElement('meta'); m.name = 'theme-color';"
                                  "document.head.append(m); } m.content = '") + c.colour + "'; return 1;");
            EXPECT_TRUE(test::spin_until([&] {
                auto now = background();
                return near(now.red, c.r) && near(now.green, c.g) && near(now.blue, c.b) && near(now.alpha, c.a);
            }, 10)) << c.colour;
        }
        run_js(w, "document.querySelector('meta[name=theme-color]').remove(); return 1;");
        EXPECT_TRUE(test::spin_until([&] { return background().alpha == 0; }, 10));
    });
}
