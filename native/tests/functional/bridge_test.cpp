// The command bridge and the events service in a real window: permission
// checks, raw bodies and headers, binary results, callbacks.
#include "app_fixture.hpp"

namespace {

using test::invoke;
using test::json;
using test::run_js;

// A service for the tests: echoes what a call carried.
class echo_service final : public fw::plugin {
public:
    std::string name() const override { return "echo"; }
    fw::result<void> install(fw::app&, fw::registry& ops) override {
        if (auto r = ops.add("echo.bytes", [](fw::call c, fw::reply r) {
                std::vector<std::uint8_t> out(c.body.rbegin(), c.body.rend());
                r.resolve_bytes(std::move(out));
            }); !r)
            return r;
        if (auto r = ops.add("echo.call", [](fw::call c, fw::reply r) {
                r.resolve(json{{"args", c.args}, {"headers", c.headers}, {"size", c.body.size()},
                               {"window", c.from.window_label}, {"origin", c.from.origin}});
            }); !r)
            return r;
        if (auto r = ops.add("echo.later", [](fw::call, fw::reply r) {
                std::thread([r] { r.resolve("from a thread"); }).detach();
            }); !r)
            return r;
        if (auto r = ops.add("echo.drop", [](fw::call, fw::reply) {}); !r) return r;
        return ops.add("echo.ungranted", [](fw::call, fw::reply r) { r.resolve(true); });
    }
};

test::app_options with_echo() {
    test::app_options o;
    o.extra = [](fw::builder& b) { b.add_plugin(std::make_unique<echo_service>()); };
    o.adjust = [](fw::app_context& ctx) {
        for (auto op : {"echo.bytes", "echo.call", "echo.later", "echo.drop"}) ctx.acl.granted.insert(op);
    };
    return o;
}

TEST(Bridge, CarriesArgumentsHeadersAndRawBodies) {
    test::with_app([](fw::app&, fw::window& w) {
        auto r = invoke(w, "echo.call", {{"n", 1}, {"s", "ü"}},
                        "{headers: {path: '%2Ftmp%2Fa%20b'}, body: new TextEncoder().encode('héllo')}");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value["args"], (json{{"n", 1}, {"s", "ü"}}));
        EXPECT_EQ(r.value["headers"]["path"], "%2Ftmp%2Fa%20b");
        EXPECT_EQ(r.value["size"], 6);
        EXPECT_EQ(r.value["window"], "main");
        EXPECT_EQ(r.value["origin"], "merovale://app");

        // Bytes go both ways as typed arrays, all 256 values intact.
        auto bytes = run_js(w, R"(
            const input = new Uint8Array(256).map((_, i) => i);
            const out = await window.merovaleBridge.invoke('echo.bytes', {}, {body: input});
            return {typed: out instanceof Uint8Array, first: out[0], last: out[255], length: out.length};)");
        ASSERT_TRUE(bytes.ok) << bytes.error;
        EXPECT_EQ(bytes.value, (json{{"typed", true}, {"first", 255}, {"last", 0}, {"length", 256}}));

        auto later = invoke(w, "echo.later", json::object());
        EXPECT_TRUE(later.ok && later.value == "from a thread") << later.error;
    }, with_echo());
}

TEST(Bridge, RefusesWhatIsNotGrantedOrNotProvided) {
    test::with_app([](fw::app&, fw::window& w) {
        struct refusal {
            const char* name;
            const char* message;
        } cases[] = {
            {"echo.ungranted", "Command echo.ungranted not allowed by ACL"},
            {"dialog.confirm", "Command dialog.confirm not allowed by ACL"},
            {"window.theme", "Command window.theme not found"},  // granted, not provided
            {"echo.drop", "Command echo.drop not found"},        // never answered
            {"webview_fetch_page ", "Command webview_fetch_page  not found"},
            {"nosuch", "Command nosuch not found"},
        };
        for (const auto& c : cases) {
            auto r = invoke(w, c.name, json::object());
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.error, c.message);
        }
        // The page's confirm is the refused asynchronous call; alert returns at once.
        auto confirm = run_js(w, "const p = window.confirm('sure?'); const isPromise = p instanceof Promise; "
                                 "try { await p; return 'resolved'; } catch (e) { return [isPromise, e]; }");
        EXPECT_EQ(confirm.value, (json{true, "Command dialog.confirm not allowed by ACL"}));
        auto alert = run_js(w, "return window.alert('hi') === undefined;");
        EXPECT_EQ(alert.value, true);
    }, with_echo());
}

TEST(Bridge, PagesOtherThanTheApplicationsOwnAreRefused) {
    test::with_app([](fw::app&, fw::window& w) {
        webkit_web_view_load_uri(w.web_view(), "about:blank");
        ASSERT_TRUE(test::spin_until([&] {
            const char* u = webkit_web_view_get_uri(w.web_view());
            return u && std::string(u) == "about:blank" && !webkit_web_view_is_loading(w.web_view());
        }));
        // No bridge object here, and the raw message channel is refused.
        auto r = run_js(w, R"(
            const bridgeless = window.merovaleBridge === undefined;
            const post = window.webkit.messageHandlers.merovale;
            const answers = [];
            for (const cmd of ['event.listen', 'http.fetch', 'webview_fetch_page'])
              answers.push(JSON.parse((await post.postMessage({cmd, args: '{}'})).slice(1)));
            return {bridgeless, answers};)");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value["bridgeless"], true);
        ASSERT_EQ(r.value["answers"].size(), 3u);
        EXPECT_EQ(r.value["answers"][0]["error"], "Command event.listen not allowed by ACL");
        EXPECT_EQ(r.value["answers"][1]["error"], "Command http.fetch not allowed by ACL");
        EXPECT_EQ(r.value["answers"][2]["error"], "Command webview_fetch_page not allowed by ACL");
    });
}

TEST(Events, HelpReachesListenersOncePerClickUntilUnlisten) {
    test::with_app([](fw::app& a, fw::window& w) {
        auto id = run_js(w, R"(
            window.seen = [];
            const b = window.merovaleBridge;
            const handler = b.transformCallback((e) => window.seen.push(e));
            window.eventId = await b.invoke('event.listen',
                {event: 'merovale://menu-help', target: {kind: 'Any'}, handler});
            return window.eventId;)");
        ASSERT_TRUE(id.ok) << id.error;
        ASSERT_TRUE(id.value.is_number_integer());

        a.menu_event("orvanta-help");
        a.menu_event("about");          // other items send nothing
        a.menu_event("Orvanta-help");   // ids match byte for byte
        a.menu_event("orvanta-help");
        test::spin_for(0.3);
        auto seen = run_js(w, "return window.seen;");
        ASSERT_EQ(seen.value.size(), 2u) << seen.value.dump();
        EXPECT_EQ(seen.value[0], (json{{"event", "merovale://menu-help"}, {"id", id.value}, {"payload", nullptr}}));

        auto un = run_js(w, "return await window.merovaleBridge.invoke('event.unlisten', "
                            "{event: 'merovale://menu-help', eventId: window.eventId});");
        ASSERT_TRUE(un.ok) << un.error;
        a.menu_event("orvanta-help");
        test::spin_for(0.3);
        EXPECT_EQ(run_js(w, "return window.seen.length;").value, 2);

        auto bad = invoke(w, "event.listen", {{"event", "bad name!"}, {"handler", 1}});
        EXPECT_EQ(bad.error, "invalid event name: bad name!");
    });
}

TEST(Events, AReloadedPageStartsWithoutListeners) {
    test::with_app([](fw::app& a, fw::window& w) {
        auto r = run_js(w, R"(
            const b = window.merovaleBridge;
            const handler = b.transformCallback(() => { document.title = 'stale'; });
            return await b.invoke('event.listen', {event: 'merovale://menu-help', target: {kind: 'Any'}, handler});)");
        ASSERT_TRUE(r.ok) << r.error;
        webkit_web_view_reload(w.web_view());
        test::spin_for(0.2);
        ASSERT_TRUE(test::spin_until([&] { return !webkit_web_view_is_loading(w.web_view()); }));
        auto again = run_js(w, R"(
            window.count = 0;
            const b = window.merovaleBridge;
            const handler = b.transformCallback(() => { window.count++; });
            await b.invoke('event.listen', {event: 'merovale://menu-help', target: {kind: 'Any'}, handler});
            return handler;)");
        ASSERT_TRUE(again.ok) << again.error;
        a.menu_event("orvanta-help");
        test::spin_for(0.3);
        EXPECT_EQ(run_js(w, "return window.count;").value, 1);
    });
}

}  // namespace
