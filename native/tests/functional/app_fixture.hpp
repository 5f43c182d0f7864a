// Runs a real application (GTK window, WebKit view, the embedded page) inside
// a test and lets the test drive its page with scripts.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <functional>
#include <string>

#include "fw/app.hpp"
#include "fw/gobject.hpp"
#include "fw/services.hpp"
#include "merovale/app.hpp"
#include "private/native.hpp"

namespace test {

using fw::json;

/// A session bus of the test's own, without service activation: no desktop
/// service (portal, keyring) can start on it. The process uses it while this
/// lives.
class private_bus {
public:
    private_bus() {
        dir_ = g_dir_make_tmp("fw-bus-XXXXXX", nullptr);
        std::string conf = std::string(dir_) + "/session.conf";
        g_file_set_contents(conf.c_str(),
                            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>session</type>"
                            "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth><policy context='default'>"
                            "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/><allow own='*'/>"
                            "</policy></busconfig>",
                            -1, nullptr);
        std::string config_arg = "--config-file=" + conf;
        const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile", "--print-address=1", nullptr};
        int out = -1;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                      &pid_, nullptr, &out, nullptr, nullptr))
            return;
        std::string address;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') address += c;
        close(out);
        old_ = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    }
    ~private_bus() {
        if (pid_) kill(pid_, SIGTERM);
        g_setenv("DBUS_SESSION_BUS_ADDRESS", old_.c_str(), TRUE);
        g_free(dir_);
    }

private:
    GPid pid_ = 0;
    char* dir_ = nullptr;
    std::string old_;
};

/// Spins the main loop until `done` holds or `seconds` pass.
inline bool spin_until(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(500);
    }
    return true;
}

inline void spin_for(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    spin_until([&] { return std::chrono::steady_clock::now() > end; }, seconds + 1);
}

/// The outcome of an async script: {"ok":true,"v":value} or {"ok":false,"e":text}.
struct js_result {
    bool ok = false;
    json value;
    std::string error;
};

/// Runs the body of an async function in the window's page and waits for it.
/// The body returns a JSON-able value; a thrown string or error becomes `error`.
inline js_result run_js(fw::window& w, const std::string& body, double seconds = 60) {
    std::string wrapped = "try { const v = await (async () => {" + body +
                          "})(); return JSON.stringify({ok: true, v: v === undefined ? null : v}); } "
                          "catch (e) { return JSON.stringify({ok: false, e: typeof e === 'string' ? e : "
                          "(e && e.message !== undefined ? 'Error: ' + e.message : String(e))}); }";
    struct state {
        bool done = false;
        std::string text;
    } st;
    webkit_web_view_call_async_javascript_function(
        fw::native::web_view(w), wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* res, gpointer data) {
            auto* s = static_cast<state*>(data);
            GError* e = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &e);
            if (v) {
                fw::gchar_ptr t(jsc_value_to_string(v));
                s->text = t.get();
                g_object_unref(v);
            } else {
                s->text = json{{"ok", false}, {"e", std::string("script failed: ") + (e ? e->message : "?")}}.dump();
                if (e) g_error_free(e);
            }
            s->done = true;
        },
        &st);
    if (!spin_until([&] { return st.done; }, seconds)) {
        // The callback still points at `st`: keep spinning until it lands.
        spin_until([&] { return st.done; }, 60);
        return {false, nullptr, "timed out"};
    }
    auto j = json::parse(st.text, nullptr, false);
    if (j.is_discarded()) return {false, nullptr, "bad script result: " + st.text};
    return {j.value("ok", false), j.value("v", json()), j.value("e", "")};
}

/// The bridge's global in the running application's pages (its context's).
inline std::string& bridge_global() {
    static std::string name;
    return name;
}

/// A call through the page's bridge: invoke(name, args[, options]).
inline js_result invoke(fw::window& w, const std::string& name, const json& args, const std::string& options = "undefined") {
    return run_js(w, "return await window[" + json(bridge_global()).dump() + "].invoke(" + json(name).dump() + ", " +
                         args.dump() + ", " + options + ");");
}

/// Starts the application with the real manifest and page (under an
/// application id of its own, so tests can run side by side), waits for the
/// main window's page, runs `body` and quits.
struct app_options {
    std::function<void(fw::builder&)> extra;       // more plug-ins
    std::function<void(fw::app_context&)> adjust;  // grants, windows
    fw::services::http_options http;
    bool setup = true;  // run the application's set-up hook (its menu)
};

/// Each test process keeps its data and caches (local storage, cookies) in
/// directories of its own: tests run side by side, and two web views sharing
/// one storage directory lose each other's writes. GLib reads these once.
inline void own_data_dirs() {
    static bool done = [] {
        fw::gchar_ptr base(g_dir_make_tmp("fw-test-XXXXXX", nullptr));
        std::string data = std::string(base.get()) + "/data", cache = std::string(base.get()) + "/cache";
        g_mkdir_with_parents(data.c_str(), 0700);
        g_mkdir_with_parents(cache.c_str(), 0700);
        g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", cache.c_str(), TRUE);
        return true;
    }();
    (void)done;
}

inline void with_app(const std::function<void(fw::app&, fw::window&)>& body, const app_options& opt = {}) {
    own_data_dirs();
    const auto& extra = opt.extra;
    const auto& adjust = opt.adjust;
    fw::builder b;
    b.add_plugin(fw::services::file_system())
        .add_plugin(fw::services::dialogs())
        .add_plugin(fw::services::http_client(opt.http))
        .add_plugin(fw::services::opener())
        .on_menu_event(&merovale::handle_menu_event)
        .commands(merovale::command_table());
    if (extra) extra(b);
    bool ran = false;
    b.setup([&](fw::app& a) -> fw::result<void> {
        if (opt.setup) {
            auto r = merovale::setup_app(a);
            if (!r) return r;
        }
        // The body runs once the loop is going, not inside the set-up hook.
        fw::post_to_main([&a, &body, &ran] {
            auto* w = a.find_window("main");
            EXPECT_NE(w, nullptr);
            if (w) {
                // A deadline for a machine under load, not a bound on start-up.
                bool loaded = spin_until([&] {
                    return !webkit_web_view_is_loading(fw::native::web_view(*w)) &&
                           webkit_web_view_get_uri(fw::native::web_view(*w)) != nullptr;
                }, 120);
                EXPECT_TRUE(loaded);
                auto ready = run_js(*w, "return !!window[" + json(bridge_global()).dump() + "];");
                EXPECT_TRUE(ready.ok && ready.value == true) << ready.error;
                body(a, *w);
            }
            ran = true;
            g_application_quit(G_APPLICATION(fw::native::gtk_app(a)));
        });
        return {};
    });
    auto ctx = merovale::build_app_context(merovale::embedded_assets());
    ctx.package.identifier = "uk.orvanta.MerovaleTest.p" + std::to_string(getpid());
    if (adjust) adjust(ctx);
    bridge_global() = ctx.names.bridge_global;
    auto app = std::move(b).build(std::move(ctx));
    ASSERT_TRUE(app) << app.err().message;
    (*app)->run();
    EXPECT_TRUE(ran);
}

}  // namespace test
